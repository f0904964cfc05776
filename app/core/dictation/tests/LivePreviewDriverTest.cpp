/*
 * Pins down how the live preview turns engine replies into the text of the panel, and how its loop
 * behaves from the start of a dictation to its end. The first tests call the reply rules directly,
 * with a panel and a reply going in and the changed panel coming out. The loop tests drive a
 * preview-only rig: audio goes into the fake microphone, a tick of the manual clock hands it to
 * the fake host, and the host's transcript goes to the scripted engine, whose reply lands in the
 * state. Answers have to be scripted before the tick that uses them, because the engine holds a
 * preview request that finds its script empty.
 */
#include "LiveDriverRig.h"

#include "base/tests/LogCapture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::LiveRig;
using ravlo::testing::LogCapture;
using Panel = LivePreviewDriver::Panel;
using Applied = LivePreviewDriver::Applied;
using Object = JSONValue::Object;

namespace ravlo {
// Lets a failed comparison print the panel's text and counts instead of raw bytes. GoogleTest
// finds it by argument-dependent lookup, so it has to stay in the namespace that encloses the
// driver class.
inline void PrintTo(const Panel &panel, std::ostream *out)
{
    *out << "{\"" << panel.shown.toStdString() << "\", " << panel.settled << ", \"" << panel.committed.toStdString()
         << "\"}";
}
} // namespace ravlo

namespace {

// Two Unicode scalars and four UTF-16 units, so a count in either of those differs from a count of
// characters.
const QString kThumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone: one character

// One row of the reply table: the panel before, the reply, and what has to come out.
struct ReplyCase {
    const char *name;
    Panel before;
    std::optional<Object> reply; // none: no reply
    // An empty value means that the reply leaves the panel alone, which differs from Panel{}, a
    // panel that has been emptied.
    Applied expected;
};

TEST(LivePreviewReply, EachReplyChangesThePanelByTheFirstRuleThatMatches)
{
    // Has nothing committed, so a new text replaces all of it; the next panel is committed in
    // full, so a new text is added after it.
    const Panel hello{"hello world", 3, ""};
    const Panel committed{"hello", 5, "hello"};
    // Lengths are counted in characters over the whole panel. Trimming 5 from the 11 of "hello
    // world" leaves "hello " and then, without the space, "hello" with 5 settled. After the
    // committed "hello", the text "world" with 2 settled gives 5 + 1 + 2 = 8, where the 1 is the
    // joining space; a count of 50 stops at 11, and a missing count gives 5 + 1 + 0 = 6. A trim of
    // 1.9 is cut to 1 and removes one whole thumb, leaving 3 + 1 = 4 characters.
    const ReplyCase cases[] = {
        {"no reply", hello, std::nullopt, {}},
        {"only the envelope", hello, Object{{"ok", true}}, {}},
        {"cleared wins over text", hello, Object{{"cleared", true}, {"text", "more"}, {"settled", 2}}, {Panel{}, true}},
        {"trim below the length", hello, Object{{"trim", 3}}, {Panel{"hello wo", 8, "hello wo"}, true}},
        {"trim drops the space left at the end", hello, Object{{"trim", 5}}, {Panel{"hello", 5, "hello"}, true}},
        {"trim of the whole length", hello, Object{{"trim", 11}}, {Panel{"", 0, ""}, true}},
        {"trim beyond the length", hello, Object{{"trim", 20}}, {Panel{"", 0, ""}, true}},
        {"trim counts characters, not code units",
         Panel{"ok " + kThumb + kThumb, 0, ""},
         Object{{"trim", 1.9}},
         {Panel{"ok " + kThumb, 4, "ok " + kThumb}, true}},
        {"trim 0 falls to the text", hello, Object{{"trim", 0}, {"text", "hi"}}, {Panel{"hi", 0, ""}, false}},
        {"negative trim falls to the text", hello, Object{{"trim", -1}, {"text", "hi"}}, {Panel{"hi", 0, ""}, false}},
        {"text after the committed text",
         committed,
         Object{{"text", "world"}, {"settled", 2}},
         {Panel{"hello world", 8, "hello"}, false}},
        {"settled clamped to the shown text",
         committed,
         Object{{"text", "world"}, {"settled", 50}},
         {Panel{"hello world", 11, "hello"}, false}},
        {"settled without committed text",
         Panel{},
         Object{{"text", "hi"}, {"settled", 5}},
         {Panel{"hi", 2, ""}, false}},
        {"no settled count", Panel{}, Object{{"text", "hi"}}, {Panel{"hi", 0, ""}, false}},
        {"empty text consumed commits the panel",
         committed,
         Object{{"text", ""}, {"consumed", true}},
         {Panel{"hello", 5, "hello"}, true}},
        {"empty text not consumed changes nothing", committed, Object{{"text", ""}}, {}},
        {"consumed text commits the whole panel",
         committed,
         Object{{"text", "world"}, {"consumed", true}},
         {Panel{"hello world", 6, "hello world"}, true}},
        {"cleared of another type is absent",
         hello,
         Object{{"cleared", "true"}, {"text", "hi"}},
         {Panel{"hi", 0, ""}, false}},
        {"trim of another type is absent", hello, Object{{"trim", "3"}, {"text", "hi"}}, {Panel{"hi", 0, ""}, false}},
        {"text of another type is absent", hello, Object{{"text", 5}, {"settled", 1}}, {}},
        {"settled of another type is absent",
         Panel{},
         Object{{"text", "hi"}, {"settled", "2"}},
         {Panel{"hi", 0, ""}, false}},
        {"consumed of another type is absent", committed, Object{{"text", ""}, {"consumed", 1}}, {}},
        {"settled is truncated toward zero",
         Panel{},
         Object{{"text", "hello"}, {"settled", 2.9}},
         {Panel{"hello", 2, ""}, false}},
    };
    for (const ReplyCase &one : cases) {
        SCOPED_TRACE(one.name);
        // A missing reply is passed as a null pointer, the form the driver takes for a request
        // that got no answer.
        const Applied outcome = LivePreviewDriver::applied(one.before, one.reply ? &*one.reply : nullptr);
        EXPECT_EQ(outcome.panel, one.expected.panel);
        // The stream has to start over after a clear, a trim or a consumed text, since the
        // transcript so far is then already dealt with; plain text lets it run on.
        EXPECT_EQ(outcome.restart, one.expected.restart);
    }
}

// The flush follows stricter rules than a reply during the loop. It ignores the settled count and
// settles everything, and a clear or a trim other than 0 makes it change nothing, even where the
// loop would fall through to the text, as with a trim of -1.
TEST(LivePreviewReply, TheFlushShowsTheFinalWordsAllSettledOrChangesNothing)
{
    // The reply is taken by value, so the pointer into it stays valid for the whole call.
    const auto flushed = [](const QString &committed, std::optional<Object> reply) {
        return LivePreviewDriver::flushed(committed, reply ? &*reply : nullptr);
    };
    // The reply says 1 settled, yet all 11 characters come out settled, and being consumed does
    // not commit them.
    EXPECT_EQ(flushed("", Object{{"text", "hello there"}, {"settled", 1}, {"consumed", true}}),
              (Panel{"hello there", 11, ""}));
    // "hello", a space and "world" make 5 + 1 + 5 = 11.
    EXPECT_EQ(flushed("hello", Object{{"text", "world"}, {"trim", 0}}), (Panel{"hello world", 11, "hello"}));
    EXPECT_EQ(flushed("hello", std::nullopt), std::nullopt);
    EXPECT_EQ(flushed("hello", Object{{"ok", true}}), std::nullopt);
    EXPECT_EQ(flushed("hello", Object{{"text", ""}}), std::nullopt);
    EXPECT_EQ(flushed("hello", Object{{"text", 3}}), std::nullopt);
    EXPECT_EQ(flushed("hello", Object{{"text", "world"}, {"cleared", true}}), std::nullopt);
    EXPECT_EQ(flushed("hello", Object{{"text", "world"}, {"trim", -1}}), std::nullopt);
}

// --- the loop ---

class LivePreviewLoopTest : public ::testing::Test {
protected:
    LiveRig rig{false};
};

TEST_F(LivePreviewLoopTest, EachTickHandsOnlyTheNewSamplesAndSendsTheTranscript)
{
    rig.begin();
    // Opening the stream is the one host call made before the first tick.
    EXPECT_EQ(rig.previewHost.all(), (std::vector<std::string>{"begin"}));

    // No new samples: nothing is handed, nothing sent.
    ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.previewHost.count("append"), 0u);

    // An empty transcript sends nothing, but its samples count as handed.
    rig.speak(0.2);
    ASSERT_TRUE(rig.tick());
    // 0.2 s at 16000 samples a second is 3200 samples.
    EXPECT_EQ(rig.previewHost.count("append 3200 at 16000"), 1u);
    EXPECT_EQ(rig.engine.count("preview"), 0u);

    rig.previewHost.setTranscript("hello world");
    rig.engine.script("preview", Object{{"text", "Hello world"}, {"settled", 5}});
    rig.speak(0.1);
    ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.previewHost.count("append 1600 at 16000"), 1u);
    ASSERT_EQ(rig.engine.count("preview"), 1u);
    // Compares the whole object, so an added or missing key fails too. The panel is empty here
    // because it is the text shown before this reply arrived.
    EXPECT_EQ(
        rig.engine.paramsOf("preview")[0],
        (Param::Object{{"text", "hello world"}, {"voice_commands", true}, {"apply_dictionary", true}, {"panel", ""}}));
    EXPECT_EQ(rig.state.livePreview(), "Hello world");
    EXPECT_EQ(rig.state.livePreviewSettled(), 5);

    // A consumed reply commits the panel and starts the stream over before the next samples.
    rig.engine.script("preview", Object{{"text", "Hello world."}, {"settled", 12}, {"consumed", true}});
    rig.speak(0.1);
    ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.engine.paramsOf("preview")[1].at("panel"), Param("Hello world"));
    // The full stop counts as well: all 12 characters are now committed, and later text goes after
    // them.
    EXPECT_EQ(rig.preview.committed(), "Hello world.");
    rig.previewHost.setTranscript("and more");
    rig.engine.script("preview", Object{{"text", "and more"}, {"settled", 3}});
    rig.speak(0.1);
    ASSERT_TRUE(rig.tick());
    const std::vector<std::string> calls = rig.previewHost.all();
    ASSERT_GE(calls.size(), 3u);
    // Counted from the back, the calls are the new begin, the append and the reading of the
    // transcript. With the begin after the append, the new samples would be lost to the restarted
    // stream.
    EXPECT_EQ(calls[calls.size() - 3], "begin");
    EXPECT_EQ(calls[calls.size() - 2], "append 1600 at 16000");
    EXPECT_EQ(rig.state.livePreview(), "Hello world. and more");
    // 12 committed characters, the joining space and 3 settled ones of the new text.
    EXPECT_EQ(rig.state.livePreviewSettled(), 16);
}

TEST_F(LivePreviewLoopTest, WithoutTheEngineThePanelKeepsItsTextAndTheLoopGoesOn)
{
    rig.begin();
    rig.previewHost.setTranscript("hello");
    rig.engine.script("preview", Object{{"text", "hello"}, {"settled", 5}});
    rig.speak();
    ASSERT_TRUE(rig.tick());
    rig.engine.scriptFailure("preview");
    rig.speak();
    ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.state.livePreview(), "hello");
    // The failed tick's samples were handed: the next tick hands only its own.
    rig.engine.script("preview", Object{{"text", "hello there"}, {"settled", 5}});
    rig.speak(0.2);
    ASSERT_TRUE(rig.tick());
    // Handing the failed tick's samples again would make this 1600 + 3200 = 4800.
    EXPECT_EQ(rig.previewHost.count("append 3200"), 1u);
    EXPECT_EQ(rig.state.livePreview(), "hello there");
}

TEST_F(LivePreviewLoopTest, TheLoopEndsByItselfWhenTheMachineStopsRecording)
{
    rig.begin();
    EXPECT_TRUE(rig.preview.isRunning());
    // Changes the state directly, with neither an end nor a cancel, so the loop has to notice by
    // itself that recording is over.
    rig.state.setStrellState(StrellState::transcribing());
    rig.speak();
    // Advances the clock by hand because tick() waits for the loop to wait again, which a loop
    // that ends does not do.
    rig.clock.advance(LivePreviewDriver::kTick);
    ASSERT_TRUE(waitUntil([&] { return !rig.preview.isRunning(); }));
    EXPECT_EQ(rig.previewHost.count("append"), 0u);
}

TEST_F(LivePreviewLoopTest, AStreamThatCannotOpenMeansNoPreviewInThatDictation)
{
    LogCapture log;
    rig.previewHost.failBegin("load(no encoder)");
    // Not rig.begin(), which would fail here: it waits for a first tick that this dictation never
    // gets to.
    rig.state.beginDictation();
    ASSERT_TRUE(waitUntil([&] { return !log.texts(QtInfoMsg, "app").empty(); }));
    EXPECT_EQ(log.texts(QtInfoMsg, "app"), (std::vector<std::string>{"live preview unavailable: load(no encoder)"}));
    EXPECT_FALSE(rig.preview.isRunning());
    rig.speak();
    rig.clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.previewHost.count("append"), 0u);
}

TEST_F(LivePreviewLoopTest, TheEndOfADictationFlushesTheFinalWordsIntoThePanel)
{
    rig.begin();
    rig.previewHost.setTranscript("hello");
    // Being consumed commits "Hello", so the following "big" is shown after it and the final words
    // later replace "big" alone.
    rig.engine.script("preview", Object{{"text", "Hello"}, {"settled", 5}, {"consumed", true}});
    rig.speak();
    ASSERT_TRUE(rig.tick());
    rig.previewHost.setTranscript("big");
    rig.engine.script("preview", Object{{"text", "big"}, {"settled", 0}});
    rig.speak();
    ASSERT_TRUE(rig.tick());
    ASSERT_EQ(rig.state.livePreview(), "Hello big");

    rig.previewHost.setFinal("big world");
    // Has to be scripted before the dictation ends, or the flush's request would be held. Its
    // settled count of 1 is there to be ignored.
    rig.engine.script("preview", Object{{"text", "big world"}, {"settled", 1}});
    rig.speak(0.5);
    rig.state.endDictation(); // the state moves on to the transcription
    ASSERT_TRUE(waitUntil([&] { return rig.state.livePreview() == "Hello big world"; }));
    // "Hello", a space and the 9 characters of "big world", all settled.
    EXPECT_EQ(rig.state.livePreviewSettled(), 15);
    const Param::Object flush = rig.engine.paramsOf("preview").back();
    EXPECT_EQ(flush.at("text"), Param("big world"));
    // The flush sends the panel as it stood before the final words, committed part included.
    EXPECT_EQ(flush.at("panel"), Param("Hello big"));
    EXPECT_EQ(rig.previewHost.count("end"), 1u);
    // "transcribe" is sent the panel text.
    ASSERT_TRUE(waitUntil([&] { return !rig.engine.transcribed.empty(); }));
}

TEST_F(LivePreviewLoopTest, AFlushChangesNothingOnceTheNextDictationHasBegun)
{
    rig.begin();
    rig.previewHost.setTranscript("hello");
    rig.engine.script("preview", Object{{"text", "hello"}, {"settled", 5}});
    rig.speak();
    ASSERT_TRUE(rig.tick());
    rig.previewHost.setFinal("hello world");
    rig.speak(0.5);
    rig.state.endDictation();
    // The flush's request is held until the next dictation has started and emptied the panel.
    ASSERT_TRUE(waitUntil([&] { return rig.engine.held.size() == 1; }));
    // The engine holds transcriptions, so the first dictation would not come to rest by itself;
    // the state is set by hand to let the next one begin.
    rig.state.setStrellState(StrellState::idle());
    rig.begin();
    EXPECT_EQ(rig.state.livePreview(), "");
    // Answers the flush of the first dictation while the second is recording. Written into the
    // panel, these words would show up in the wrong dictation.
    rig.engine.held[0]->addResult(Object{{"text", "hello world"}});
    rig.engine.held[0]->finish();
    // A change that must not happen gives no signal to wait for. Events are run before and after
    // the pools are waited for, so that work queued from either side has had its turn.
    QCoreApplication::processEvents();
    waitForPools();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.state.livePreview(), "");
}

TEST_F(LivePreviewLoopTest, ACancelEndsTheStreamWithoutAFlush)
{
    rig.begin();
    rig.previewHost.setTranscript("hello");
    rig.engine.script("preview", Object{{"text", "hello"}, {"settled", 5}});
    rig.speak();
    ASSERT_TRUE(rig.tick());
    rig.state.cancelDictation();
    ASSERT_TRUE(waitUntil([&] { return rig.previewHost.count("end") == 1; }));
    EXPECT_FALSE(rig.preview.isRunning());
    // The one request is that of the tick; closing the stream on a cancel sends nothing more, and
    // the panel keeps its last text.
    EXPECT_EQ(rig.engine.count("preview"), 1u);
    EXPECT_EQ(rig.state.livePreview(), "hello");
}

} // namespace
