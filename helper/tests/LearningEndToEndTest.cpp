// Learning end to end, through the executable and real recognition: a correction that the
// rule learns changes the next transcription of the same words; the term can be switched off
// and removed; the store and the terms survive a restart.

#include "AudioDecoder.h"
#include "HelperProcess.h"
#include "Speech.h"
#include "TempFolder.h"
#include "Words.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ravlo::helper {
namespace {

using testing::HelperProcess;
using testing::Speech;
using testing::TempFolder;

// Each test runs one engine process of its own over a fresh folder and talks to it by requests
// alone. It synthesises one sentence, transcribes it, edits the returned text in memory and
// reports both texts with record_edit. Then it sends the identical audio again, so that a
// difference in the text points to what was learned in between. The expected texts are built from
// the first transcription, not written out in full, so the checks depend on the recogniser's exact
// words only where a test asserts them.
class LearningEndToEndTest : public ::testing::Test {
protected:
    LearningEndToEndTest() : helper_(RAVLO_HELPER_EXE, folder_.path() / "data") { helper_.start(); }

    // With `retain` the dictation is kept and its utterance_id can be corrected later; without it
    // the text can be checked and the history does not grow. `speech_seconds` is a fixed figure,
    // not measured from the audio.
    nlohmann::json transcribe(const std::string &speech, bool retain)
    {
        return helper_.request(
            "transcribe", {{"audio", speech}, {"sample_rate", 16000}, {"retain", retain}, {"speech_seconds", 2.5}});
    }

    // `english` maps lower-case words to whether they are English. The test gives this verdict
    // itself, and so decides which learning rule applies.
    nlohmann::json recordEdit(const std::string &id, const std::string &before, const std::string &after,
                              const nlohmann::json &english)
    {
        return helper_.request(
            "record_edit",
            {{"utterance_id", id}, {"before", before}, {"after", after}, {"source", "in_place"}, {"english", english}});
    }

    std::string say(const std::string &text) { return AudioDecoder::encode(Speech::say(text, "slt", folder_.path())); }

    // Declared before `helper_`, because the data path is built from it; members are destroyed in
    // reverse, so the process object goes before its folder.
    TempFolder folder_;
    HelperProcess helper_;
};

// The recogniser writes names in lower case; the user's capital, for a word the spelling
// checker does not know, is learned at once.
TEST_F(LearningEndToEndTest, ANameCorrectedOnceIsWrittenRightFromTheNextDictation)
{
    const std::string speech = say("please send the report to mister kowalski");
    const nlohmann::json first = transcribe(speech, true);
    const std::string id = first["utterance_id"];
    const std::string before = first["text"];
    std::vector<std::string> words = Words::split(before);
    ASSERT_EQ(words.back(), "kowalski.") << before;
    // The full stop is part of the last word and has to be put back, or the edit would change more
    // than the capital.
    words.back() = "Kowalski.";
    const std::string after = Words::join(words);

    const nlohmann::json edit = recordEdit(id, before, after, {{"kowalski", false}});
    ASSERT_EQ(edit["ok"], true) << edit.dump();
    // The pair holds the bare words, without the full stop; the transcription after it must still
    // equal `after`, full stop included.
    EXPECT_EQ(edit["learned"], nlohmann::json::parse(R"([{"heard":"kowalski","meant":"Kowalski"}])"));
    const nlohmann::json second = transcribe(speech, true);
    EXPECT_EQ(second["text"], after);
    EXPECT_EQ(second["post"]["terms_applied"], nlohmann::json::array({"kowalski"}));

    // Switched off, the term stays in the store but leaves the text alone. It is switched on again
    // here because the check after the restart expects it to apply.
    ASSERT_EQ(helper_.request("set_term_enabled", {{"heard", "kowalski"}, {"enabled", false}})["ok"], true);
    EXPECT_EQ(transcribe(speech, false)["text"], before);
    ASSERT_EQ(helper_.request("set_term_enabled", {{"heard", "kowalski"}, {"enabled", true}})["ok"], true);

    // Everything is still there after a restart.
    EXPECT_EQ(helper_.stop(), 0);
    helper_.start();
    const nlohmann::json dictionary = helper_.request("dictionary");
    ASSERT_EQ(dictionary["terms"].size(), 1u);
    EXPECT_EQ(dictionary["terms"][0]["meant"], "Kowalski");
    EXPECT_EQ(dictionary["terms"][0]["capitals"], true);
    EXPECT_EQ(dictionary["terms"][0]["reason"], "not an English word");
    EXPECT_EQ(transcribe(speech, false)["text"], after);
    // Four transcriptions have run by now, but only the two retained ones are listed, newest
    // first. The corrected dictation is therefore entry 1, and it shows the text after the edit.
    const nlohmann::json history = helper_.request("history");
    ASSERT_EQ(history["entries"].size(), 2u);
    EXPECT_EQ(history["entries"][1]["id"], id);
    EXPECT_EQ(history["entries"][1]["text"], after);
    EXPECT_EQ(history["entries"][1]["edited"], true);
    const nlohmann::json accuracy = helper_.request("accuracy");
    EXPECT_EQ(accuracy["dictations"], 2);
    EXPECT_EQ(accuracy["corrected_dictations"], 1);
    EXPECT_EQ(accuracy["changed_words"], 1);

    ASSERT_EQ(helper_.request("remove_term", {{"heard", "kowalski"}})["ok"], true);
    EXPECT_EQ(transcribe(speech, false)["text"], before);
}

// A name the recogniser hears as everyday words is noted on the first correction and learned
// on the second; it then applies beside the words it was heard with.
TEST_F(LearningEndToEndTest, EverydayWordsCorrectedTwiceAreLearnedBesideTheirContext)
{
    const std::string speech = say("please send the report to siobhan");
    const nlohmann::json first = transcribe(speech, true);
    const std::string before = first["text"];
    std::vector<std::string> words = Words::split(before);
    const auto to = std::find(words.rbegin(), words.rend(), "to");
    ASSERT_NE(to, words.rend()) << before;
    // For a reverse iterator, `rend() - to` is the forward index just past the element: with "to"
    // at index 4 it gives 5, where the heard name begins. Searching from the end finds the last
    // "to".
    const std::size_t name = static_cast<std::size_t>(words.rend() - to);
    ASSERT_LT(name, words.size()) << before;
    std::vector<std::string> heardWords(words.begin() + static_cast<std::ptrdiff_t>(name), words.end());
    // If the recogniser wrote the name correctly there would be nothing to correct, and the rest
    // of the test would prove nothing.
    ASSERT_NE(Words::key(heardWords.front()), "siobhan") << before;
    // The name may come back as several words. Their keys, joined again, are the form in which the
    // engine reports `heard`, without the final full stop.
    const std::string heard = Words::join(Words::keys(Words::join(heardWords)));
    words.resize(name);
    words.push_back("Siobhan.");
    const std::string after = Words::join(words);
    nlohmann::json english = {{"siobhan", false}};
    // Marking each heard word as English, whatever the recogniser wrote, keeps the pair from being
    // learned at the first correction.
    for (const auto &word : Words::split(heard))
        english[word] = true;

    const nlohmann::json noted = recordEdit(first["utterance_id"], before, after, english);
    EXPECT_EQ(noted["learned"], nlohmann::json::array());
    EXPECT_EQ(noted["noted"], nlohmann::json::parse(R"([{"heard":")" + heard + R"(","meant":"Siobhan"}])"));
    EXPECT_EQ(helper_.request("term_candidates", {{"minimum", 1}})["candidates"][0]["meant"], "Siobhan");

    // A new dictation with its own id is needed, since repeated reports for one dictation count
    // once.
    const nlohmann::json second = transcribe(speech, true);
    EXPECT_EQ(second["text"], before) << "one correction of everyday words changes nothing yet";
    const nlohmann::json learned = recordEdit(second["utterance_id"], before, after, english);
    EXPECT_EQ(learned["learned"], nlohmann::json::parse(R"([{"heard":")" + heard + R"(","meant":"Siobhan"}])"));
    const nlohmann::json term = helper_.request("dictionary")["terms"][0];
    EXPECT_EQ(term["gated"], true);
    EXPECT_EQ(term["count"], 2);
    EXPECT_EQ(term["reason"], "corrected twice");
    EXPECT_EQ(transcribe(speech, false)["text"], after);
    // Once learned, the pair is a term and no longer a candidate.
    EXPECT_EQ(helper_.request("term_candidates", {{"minimum", 1}})["candidates"], nlohmann::json::array());
}

} // namespace
} // namespace ravlo::helper
