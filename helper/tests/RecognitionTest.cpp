// Recognition of speech made by flite at test time, in two voices.

#include "AudioDecoder.h"
#include "HelperProcess.h"
#include "Speech.h"
#include "SphinxDecoder.h"
#include "TempFolder.h"
#include "WordAlignment.h"
#include "Words.h"

#include <gtest/gtest.h>

namespace ravlo::helper {
namespace {

using testing::Speech;
using testing::TempFolder;

// Turns fixed text into synthetic speech and checks what the recogniser makes of it at three
// levels. The first test feeds samples straight to the decoder and scores the words it hears. The
// second sends encoded samples through the helper's socket, so decoding, tidying and the reply are
// checked together. The last needs no speech: it checks how construction fails on an empty folder.
// Each test works in its own temporary folder.
const std::vector<std::string> kSentences = {
    "the quick brown fox jumps over the lazy dog",           "please call me back when you get home tonight",
    "i will send the report to the team tomorrow morning",   "we need to buy milk bread and eggs from the store",
    "the meeting has been moved to three o'clock on friday",
};

TEST(RecognitionTest, RecognisesTwoVoicesWithAtMostTenPercentWordErrors)
{
    TempFolder folder;
    SphinxDecoder decoder(SphinxDecoder::defaultModelFolder());
    // Both counters run across the two voices and all sentences, so the rate is pooled by word and
    // a poor sentence can be offset by good ones. With one key per spaced word that is 2 x 49 = 98
    // words: 9 errors pass (0.092) and 10 fail (0.102).
    std::size_t words = 0;
    std::size_t errors = 0;
    for (const std::string voice : {"slt", "awb"}) {
        for (const std::string &sentence : kSentences) {
            const std::string heard = decoder.decode(Speech::say(sentence, voice, folder.path()));
            SCOPED_TRACE(voice + ": " + sentence + " / " + heard);
            const auto reference = Words::keys(sentence);
            words += reference.size();
            errors += WordAlignment::errors(reference, Words::keys(heard)).total();
        }
    }
    const double rate = static_cast<double>(errors) / static_cast<double>(words);
    RecordProperty("word_error_rate", std::to_string(rate));
    EXPECT_LE(rate, 0.10) << errors << " errors in " << words << " words";
}

TEST(RecognitionTest, TranscribesAndTidiesSpokenDigitsOverTheSocket)
{
    TempFolder folder;
    testing::HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.start();
    for (const std::string voice : {"slt", "awb"}) {
        SCOPED_TRACE(voice);
        const auto samples =
            Speech::say("my number is nine one seven five five five one two three four", voice, folder.path());
        const nlohmann::json reply = helper.request("transcribe", {{"audio", AudioDecoder::encode(samples)},
                                                                   {"sample_rate", 16000},
                                                                   {"retain", false},
                                                                   {"speech_seconds", 3.0}});
        EXPECT_EQ(reply["text"], "My number is (917) 555-1234.");
        // The duration must come from the samples at 16000 per second, not from the 3.0 speech
        // seconds sent in the request.
        EXPECT_NEAR(reply["duration_s"].get<double>(), static_cast<double>(samples.size()) / 16000, 1e-9);
        // The real-time factor is reported; how fast it is belongs to bench/helper.
        EXPECT_TRUE(reply["rtf"].is_number()) << reply.dump();
        EXPECT_GT(reply["rtf"].get<double>(), 0.0);
    }
}

TEST(RecognitionTest, ReportsAModelFolderWithoutTheModel)
{
    TempFolder folder;
    try {
        // The constructor itself has to throw; reaching FAIL() means that a missing model went
        // unnoticed.
        SphinxDecoder decoder(folder.path());
        FAIL() << "loaded a model from an empty folder";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()),
                  "the speech model is missing " + (folder.path() / "en-us" / "mdef").string());
    }
}

} // namespace
} // namespace ravlo::helper
