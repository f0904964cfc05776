/*
 * Checks live typing from its small text and audio helpers up to whole dictations that type into a
 * field. A tick of the manual clock takes microphone audio to the fake recognizer, the recognized
 * text to the scripted engine, and the settled part of the engine's answer to a live typer. The
 * loop tests swap in a typer source whose record shows what was typed, while the field test keeps
 * the real typer on the scripted accessibility bus. Recognizer and engine answers have to be
 * queued before the tick that reads them. The last tests cover the end of a dictation, where the
 * stream is finished and its text goes out with the transcription request or its failure is shown.
 */
#include "LiveDriverRig.h"

#include "base/tests/LogCapture.h"
#include "core/dictation/VoiceCheck.h"
#include "typing/text/TextFormatter.h"

#include "access/fake/FakeAccessibility.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::FakeTyperSource;
using ravlo::testing::LiveRig;
using ravlo::testing::LogCapture;
using Object = JSONValue::Object;

namespace {

// --- the pieces ---

TEST(VoiceCheckExcerpts, AClipUpToFourSecondsIsOneExcerptALongerOneItsFirstAndLastFourSeconds)
{
    // Each sample holds its own index, so the first and last values of an excerpt tell where it
    // was cut.
    const auto clip = [](std::size_t length) {
        std::vector<float> samples(length);
        for (std::size_t i = 0; i < length; ++i)
            samples[i] = float(i);
        return samples;
    };
    // At 16000 samples a second, 64000 is exactly four seconds and still counts as short.
    for (const std::size_t length : {std::size_t(16000), std::size_t(64000)}) {
        const auto excerpts = VoiceCheck::excerpts(clip(length));
        ASSERT_EQ(excerpts.size(), 1u);
        EXPECT_EQ(excerpts[0], clip(length));
    }
    // One sample over the limit already gives two excerpts, which then overlap in all but one
    // sample: the second starts at 1. For 130000 it starts at 66000, and the 2000 samples between
    // the two are left out.
    for (const std::size_t length : {std::size_t(64001), std::size_t(130000)}) {
        SCOPED_TRACE(length);
        const auto excerpts = VoiceCheck::excerpts(clip(length));
        ASSERT_EQ(excerpts.size(), 2u);
        ASSERT_EQ(excerpts[0].size(), 64000u);
        ASSERT_EQ(excerpts[1].size(), 64000u);
        EXPECT_EQ(excerpts[0].front(), 0.0f);
        EXPECT_EQ(excerpts[1].front(), float(length - 64000));
        EXPECT_EQ(excerpts[1].back(), float(length - 1));
    }
}

TEST(VoiceCheckWords, LettersMarksAndDigitsAreWordsSpacesPunctuationAndSymbolsAreNot)
{
    EXPECT_FALSE(VoiceCheck::hasWords(""));
    EXPECT_FALSE(VoiceCheck::hasWords("  , . ! ?\n"));
    EXPECT_FALSE(VoiceCheck::hasWords(QString::fromUtf8("\xF0\x9F\x91\x8D"))); // a symbol
    EXPECT_TRUE(VoiceCheck::hasWords("7"));
    EXPECT_TRUE(VoiceCheck::hasWords(" uh "));
    EXPECT_TRUE(VoiceCheck::hasWords(QString::fromUtf8("\xCC\x81")));         // a combining mark alone
    // This letter takes two UTF-16 units, neither of them a letter alone, so the check has to look
    // at whole code points.
    EXPECT_TRUE(VoiceCheck::hasWords(QString::fromUtf8("\xF0\x9D\x90\x80"))); // a letter beyond the BMP
}

TEST(LiveTypingPieces, SettledTextIsCutInUnicodeScalars)
{
    const QString accent = QString::fromUtf8("ae\xCC\x81z"); // a, e, combining acute, z
    // The cut may fall between a letter and its accent, as the count is in scalars and not in
    // characters.
    EXPECT_EQ(LiveTypingDriver::firstScalars(accent, 2), "ae");
    EXPECT_EQ(LiveTypingDriver::firstScalars(accent, 3), QString::fromUtf8("ae\xCC\x81"));
    // The literal is split before the b, which would otherwise be read as one more digit of the
    // hex escape.
    const QString wide = QString::fromUtf8("a\xF0\x9F\x98\x80"
                                           "b"); // a, one scalar beyond the BMP, b
    // Two scalars are three UTF-16 units here; cutting by units would leave half a surrogate pair.
    EXPECT_EQ(LiveTypingDriver::firstScalars(wide, 2), QString::fromUtf8("a\xF0\x9F\x98\x80"));
    // A count beyond the end gives the whole text, so a settled count that is too large does no
    // harm.
    EXPECT_EQ(LiveTypingDriver::firstScalars(wide, 50), wide);
    EXPECT_EQ(LiveTypingDriver::firstScalars(wide, 0), "");
}

TEST(LiveTypingPieces, TheLiveParamsCarryTheContextKeysWithoutOverridingTheirOwn)
{
    AppContext context;
    context.bundleIdentifier = "editor";
    context.textBeforeCursor = "Dear team,";
    context.isSecureField = false;
    // The whole object is compared: the two context values get keys of their own, while a secure
    // flag of false adds none.
    EXPECT_EQ(LiveTypingDriver::liveParams("hello", true, false, context),
              (Param::Object{{"text", "hello"},
                             {"voice_commands", false},
                             {"apply_dictionary", true},
                             {"complete", true},
                             {"app_bundle_id", "editor"},
                             {"context_before", "Dear team,"}}));
}

// --- the loop ---

class LiveTypingLoopTest : public ::testing::Test {
protected:
    // Makes the target take its live typers from the test's source, so that what was typed is read
    // from a record and not from the field.
    LiveTypingLoopTest() { rig.world.target->typers = &typers; }

    QString format(const QString &text) const
    {
        // Builds the expected text with the formatter itself, for a caret after "Dear team,", so
        // the tests don't hard-code what it adds or changes at that place.
        return TextFormatter::format(text, TextFormatter::Context{QStringLiteral("field"), "Dear team,", std::nullopt},
                                     true);
    }

    // One tick that hears `committed` and `tentative` and is answered `reply`.
    void hear(const QString &committed, const QString &tentative, std::optional<Object> reply)
    {
        rig.recognizer.script(committed, tentative);
        // Without a reply the tick is meant to send nothing; a request sent all the same finds the
        // script empty and stays unanswered.
        if (reply)
            rig.engine.script("live", *reply);
        rig.speak();
        // A failed assertion leaves this helper only, and the calling test runs on.
        ASSERT_TRUE(rig.tick());
    }

    LiveRig rig{true};
    FakeTyperSource typers;
};

TEST_F(LiveTypingLoopTest, ASettledCountBelowOneTypesNothingButTheTextCountsAsHandled)
{
    rig.begin();
    EXPECT_EQ(rig.opened, 1);
    hear("hello", "", Object{{"text", "Hello"}, {"settled", 0}});
    EXPECT_EQ(rig.engine.count("live"), 1u);
    hear("hello", "", std::nullopt); // handled already: not sent again
    EXPECT_EQ(rig.engine.count("live"), 1u);
    hear("hello there", "", Object{{"text", "Hello there"}});
    hear("hello there you", "", Object{{"text", "Hello there you"}, {"settled", "3"}});
    EXPECT_EQ(rig.engine.count("live"), 3u);
    // The field is bound when there is first something to type. A settled count of 0, a missing
    // one and one of the wrong type all come to nothing, so no bind is tried and nothing is
    // logged.
    EXPECT_EQ(typers.binds, 0);
    EXPECT_TRUE(rig.logTexts().isEmpty());
}

TEST_F(LiveTypingLoopTest, OnlyTheSettledScalarsAreTyped)
{
    rig.begin();
    const QString accented = QString::fromUtf8("ae\xCC\x81");
    hear(accented, "", Object{{"text", accented}, {"settled", 2}});
    ASSERT_EQ(typers.binds, 1);
    ASSERT_TRUE(typers.record);
    // The engine's text has three scalars, of which two are settled, so the accent stays untyped.
    EXPECT_EQ(typers.record->advanced, QStringList{format("ae")});
    EXPECT_EQ(rig.sessions->finishes, (std::vector<std::optional<QString>>{QStringLiteral("editor")}));
    EXPECT_EQ(rig.logTexts(), QStringList{"live typing: accessibility"});
}

TEST_F(LiveTypingLoopTest, TheSameTextIsSentOnceAndAgainWhenTheTailLosesItsWords)
{
    rig.begin();
    hear("hello", "wor", Object{{"text", "Hello"}, {"settled", 5}});
    hear("hello", "wor", std::nullopt);
    hear("hello", "", Object{{"text", "Hello"}, {"settled", 5}});
    const std::vector<Param::Object> sent = rig.engine.paramsOf("live");
    ASSERT_EQ(sent.size(), 2u);
    // The words still in the tail make the text incomplete. Once the tail is empty the same
    // "hello" goes out again, now as complete.
    EXPECT_EQ(sent[0].at("complete"), Param(false));
    EXPECT_EQ(sent[1].at("complete"), Param(true));
    EXPECT_EQ(sent[1].at("text"), Param("hello"));
    EXPECT_EQ(sent[1].at("apply_dictionary"), Param(true));
    EXPECT_EQ(sent[1].at("app_bundle_id"), Param("editor"));
    EXPECT_EQ(sent[1].at("context_before"), Param("Dear team,"));
    EXPECT_EQ(rig.world.dictation().liveTail(), "");
    // The recognizer was asked on all three ticks; it is the request to the engine that is left
    // out for a repeated text.
    EXPECT_EQ(rig.recognizer.count("update 1600"), 3u);
}

TEST(LiveTypingTargets, AProtectedTargetGetsNothingSentAndNothingTyped)
{
    // A kind of target that must not be typed into, with the step that brings it to the front of a
    // fresh rig.
    struct Target {
        const char *name;
        std::function<void(LiveRig &)> focus;
    };
    const Target targets[] = {
        {"a password field",
         [](LiveRig &rig) {
             FakeAccessibility::Element secret;
             secret.role = "password text";
             // The field is recognised as protected although its application is the ordinary
             // editor.
             secret.secure = true;
             secret.focused = true;
             rig.editorField = rig.world.accessibility.addElement(secret);
             rig.world.accessibility.setFocus(LiveRig::kEditorPid, rig.editorField);
         }},
        {"a password manager",
         [](LiveRig &rig) {
             rig.world.accessibility.addApplication(43, "KeePassXC", "Passwords — KeePassXC");
             rig.world.accessibility.setFocusedApplication(43);
             // Here it is the application in front that counts, with no secure field set up.
             rig.world.frontApp.setCurrent(FrontApplication{43, "keepassxc", "KeePassXC", {}});
         }},
    };
    for (const Target &target : targets) {
        SCOPED_TRACE(target.name);
        LiveRig rig{true};
        FakeTyperSource typers;
        rig.world.target->typers = &typers;
        target.focus(rig);
        rig.begin();
        // Two different texts, so that the second tick has something new to send as well.
        for (const char *committed : {"my", "my secret"}) {
            rig.recognizer.script(committed, "");
            rig.speak();
            ASSERT_TRUE(rig.tick());
        }
        EXPECT_EQ(rig.engine.count("live"), 0u);
        EXPECT_EQ(typers.binds, 0);
        // Recognition goes on as usual; what is held back is the request to the engine and the
        // typing.
        EXPECT_EQ(rig.recognizer.count("update"), 2u);
    }
}

TEST_F(LiveTypingLoopTest, APracticeDictationShowsTheWordsAndTypesNothing)
{
    rig.begin();
    rig.state.setDictatingIntoPractice(true);
    hear("hello", "there", std::nullopt);
    // Committed text and tail are joined with a space. With nothing committed, as below, the tail
    // stands without a leading one.
    EXPECT_EQ(rig.state.livePreview(), "hello there");
    hear("", "hi", std::nullopt);
    EXPECT_EQ(rig.state.livePreview(), "hi");
    EXPECT_EQ(rig.engine.count("live"), 0u);
    EXPECT_EQ(typers.binds, 0);
}

TEST_F(LiveTypingLoopTest, AFieldThatCannotBeBoundIsNotedOnceAndNeverAskedForAgain)
{
    typers.refuses = true;
    rig.begin();
    hear("hello", "", Object{{"text", "Hello"}, {"settled", 5}});
    hear("hello there", "", Object{{"text", "Hello there"}, {"settled", 11}});
    // The second tick has more settled text to type, yet the refusal stands for the rest of the
    // dictation.
    EXPECT_EQ(typers.binds, 1);
    EXPECT_EQ(rig.logTexts(), QStringList{"live typing: no field to type into"});
    EXPECT_EQ(rig.world.dictation().liveTyper(), nullptr);
}

TEST_F(LiveTypingLoopTest, ATyperThatStopsIsNotedOnceAndGivenNothingMore)
{
    // Set before the first settled text, since the source reads it when it makes the typer.
    typers.stopAt = 2;
    typers.stopReason = "the caret moved";
    rig.begin();
    hear("hello", "", Object{{"text", "hello"}, {"settled", 5}});
    hear("hello there", "", Object{{"text", "hello there"}, {"settled", 11}});
    hear("hello there you", "", Object{{"text", "hello there you"}, {"settled", 15}});
    ASSERT_TRUE(typers.record);
    // The second advance is the one that stops the typer, so the third text reaches the engine but
    // not the typer.
    EXPECT_EQ(typers.record->advanced.size(), 2);
    // Taken from the record because the formatter may have added characters to the engine's text.
    const qsizetype typed = typers.record->typed.size();
    EXPECT_EQ(rig.logTexts(), (QStringList{"live typing: keystrokes", "live typing stopped: the caret moved after " +
                                                                          QString::number(typed) + " characters"}));
}

TEST_F(LiveTypingLoopTest, TwelveQuietTicksOnlyPushAndTheThirteenthAsks)
{
    rig.begin();
    hear("hello", "", Object{{"text", "Hello"}, {"settled", 5}});
    ASSERT_TRUE(typers.record);
    // Twelve ticks of near silence, during which the samples are handed on without asking for
    // text, as long as the tail has no words.
    for (int i = 0; i < 12; ++i) {
        rig.hush();
        ASSERT_TRUE(rig.tick());
    }
    EXPECT_EQ(rig.recognizer.count("push 1600"), 12u);
    EXPECT_EQ(rig.recognizer.count("update"), 1u);
    rig.hush();
    ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.recognizer.count("update"), 2u);
    // The thirteenth tick hands its samples over with the update itself, so the number of pushes
    // stays at 12.
    EXPECT_EQ(rig.recognizer.count("push"), 12u);

    // A tail with words asks on every tick, however quiet.
    hear("hello", "the", Object{{"text", "Hello"}, {"settled", 5}});
    rig.hush();
    ASSERT_TRUE(rig.tick());
    // One update for the first words, one for the thirteenth quiet tick, one for the new tail and
    // one for this quiet tick.
    EXPECT_EQ(rig.recognizer.count("update"), 4u);
}

TEST_F(LiveTypingLoopTest, TheFirstQuietTickAfterAnUpdatePreparesTheVoiceCheckOncePerLength)
{
    rig.begin();
    rig.recognizer.script("hello", "");
    rig.engine.script("live", Object{{"text", "Hello"}, {"settled", 5}});
    // The voice check needs speech to take its excerpts from, and this stretch gives the trimmed
    // clip its first length.
    rig.speak(1.2);
    ASSERT_TRUE(rig.tick());
    ASSERT_TRUE(typers.record);
    rig.hush(0.3);
    ASSERT_TRUE(rig.tick());
    // The request may come after the tick has been handled, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return rig.engine.count("voice_prepare") == 1; }));
    const Param::Object prepared = rig.engine.paramsOf("voice_prepare")[0];
    ASSERT_EQ(prepared.at("excerpts").kind(), Param::Kind::array);
    rig.hush();
    ASSERT_TRUE(rig.tick()); // not the first quiet tick
    // An update with nothing new, then a quiet tick: the trimmed speech has kept its length.
    rig.murmur();
    ASSERT_TRUE(rig.tick());
    rig.hush(0.3);
    ASSERT_TRUE(rig.tick());
    // New words, then a quiet tick: the speech has grown.
    rig.speak(0.5);
    rig.recognizer.script("hello there", "");
    rig.engine.script("live", Object{{"text", "Hello there"}, {"settled", 11}});
    ASSERT_TRUE(rig.tick());
    rig.hush(0.3);
    ASSERT_TRUE(rig.tick());
    ASSERT_TRUE(waitUntil([&] { return rig.engine.count("voice_prepare") == 2; }));
    // Gives a surplus request time to arrive before the count is taken as final.
    waitForPools();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.engine.count("voice_prepare"), 2u);
    // The two spoken stretches and the murmur. None of the quiet ticks asked for text.
    EXPECT_EQ(rig.recognizer.count("update"), 3u);
}

TEST(LiveTypingStream, AStreamThatCannotOpenOrUpdateEndsTheLoopWithAnError)
{
    {
        // Declared before the rig, so that it still captures while the rig is torn down. The block
        // ends both before the second half starts its own capture.
        LogCapture log;
        LiveRig rig{true};
        rig.recognizer.failBegin("the speech model is missing");
        rig.state.beginDictation();
        ASSERT_TRUE(waitUntil([&] { return !log.texts(QtCriticalMsg, "app").empty(); }));
        EXPECT_EQ(log.texts(QtCriticalMsg, "app"),
                  (std::vector<std::string>{"live typing unavailable: the speech model is missing"}));
        EXPECT_FALSE(rig.typing.isRunning());
        EXPECT_EQ(rig.opened, 0);
    }
    LogCapture log;
    LiveRig rig{true};
    rig.begin();
    rig.recognizer.scriptFailure("transcription failed: out of memory");
    rig.speak();
    // The clock is advanced by hand, as a loop that ends on this update does not come back to wait
    // for a tick.
    rig.clock.advance(LiveTypingDriver::kTick);
    ASSERT_TRUE(waitUntil([&] { return !rig.typing.isRunning(); }));
    // The driver puts its own words before the host's description, which here happens to begin in
    // a similar way.
    EXPECT_EQ(log.texts(QtCriticalMsg, "app"),
              (std::vector<std::string>{"live transcription failed: transcription failed: out of memory"}));
    // The samples handed to the failing update count as fed: 0.1 s is 1600 of them.
    EXPECT_EQ(rig.world.dictation().liveFed(), 1600u);
}

// --- with the real typer on the scripted accessibility bus ---

TEST(LiveTypingField, ACancelledDictationLeavesTheFieldAsItWas)
{
    // No typer source is set here, so the words really change the fake editor's field.
    LiveRig rig{true};
    rig.begin();
    rig.recognizer.script("hello world", "");
    rig.engine.script("live", Object{{"text", "hello world"}, {"settled", 11}});
    rig.speak();
    ASSERT_TRUE(rig.tick());
    ASSERT_TRUE(waitUntil([&] { return rig.fieldText() != "Dear team,"; }));
    // Start and end are checked apart, which leaves open what the formatter puts between them.
    EXPECT_TRUE(rig.fieldText().startsWith("Dear team,"));
    EXPECT_TRUE(rig.fieldText().endsWith("hello world"));
    EXPECT_EQ(rig.logTexts(), QStringList{"live typing: accessibility"});

    rig.state.cancelDictation();
    // Cancelling takes back the typed words and nothing of what the field held before.
    ASSERT_TRUE(waitUntil([&] { return rig.fieldText() == "Dear team,"; }));
    ASSERT_TRUE(waitUntil([&] { return rig.recognizer.count("discard") == 1; }));
    EXPECT_EQ(rig.world.dictation().liveTyper(), nullptr);
}

// --- the back half in the in-app build ---

TEST_F(LiveTypingLoopTest, TheStreamIsFinishedWithTheUnheardTailAndItsTextGoesWithTheRequest)
{
    rig.begin();
    hear("hello", "", Object{{"text", "Hello"}, {"settled", 5}});
    // Differs from the "hello" of the last update, so the request shows which of the two texts it
    // carries.
    rig.recognizer.setFinished(QStringLiteral("hello there"));
    rig.speak(1.0);
    rig.hush(0.2);
    rig.state.endDictation();
    ASSERT_TRUE(waitUntil([&] { return !rig.engine.transcribed.empty(); }));
    // The 1.0 s of speech and 0.2 s of quiet that no tick has handed over: 16000 + 3200 samples.
    // The first 1600 went out with the update and are not sent twice.
    EXPECT_EQ(rig.recognizer.count("finish 19200"), 1u);
    const Param::Object &params = rig.engine.transcribed[0];
    EXPECT_EQ(params.at("text"), Param("hello there"));
    // The measured time varies from run to run, so its type is checked and not its value.
    EXPECT_EQ(params.at("asr_latency_s").kind(), Param::Kind::double_);
    EXPECT_EQ(params.count("preview_text"), 0u);
}

TEST_F(LiveTypingLoopTest, AStreamThatCannotFinishThrowsTheLiveTypingAwayAndShowsWhy)
{
    rig.begin();
    hear("hello", "", Object{{"text", "Hello"}, {"settled", 5}});
    ASSERT_TRUE(typers.record);
    // Set by hand so that there is typed text to take back when the stream fails.
    typers.record->typed = "Hello";
    rig.recognizer.setFinished(HostFailure{"transcription failed: no memory"});
    rig.speak(1.0);
    rig.hush(0.2);
    rig.state.endDictation();
    ASSERT_TRUE(waitUntil([&] { return rig.state.strellState().isError(); }));
    EXPECT_EQ(rig.state.strellState(), StrellState::error("Couldn't transcribe that: transcription failed: no memory"));
    // Showing an empty text is how the typed words are removed; the typer is ended once after
    // that.
    EXPECT_EQ(typers.record->shown, QStringList{""});
    EXPECT_EQ(typers.record->ended, 1);
    // The recognizer's stream is thrown away even though finishing it has already failed.
    ASSERT_TRUE(waitUntil([&] { return rig.recognizer.count("discard") == 1; }));
    EXPECT_TRUE(rig.engine.transcribed.empty());
}

} // namespace
