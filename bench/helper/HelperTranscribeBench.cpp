// "transcribe" of 1, 3, 10 and 60 s of speech over the socket of the built engine, side by side
// with Debian's pocketsphinx_batch (pocketsphinx with its default search) on the same
// recordings, and the word error rate of both.
//
// The speech is made at run time by flite in four voices (slt, awb, rms, kal16) from sentences
// that were not used to choose the engine's search settings; the 10 and 60 s recordings are
// sentences joined by half a second of silence, as a dictation with pauses. The bench and
// everything it starts run on one core (the first the bench may use), so the figures are those
// of one core whatever the machine has. Per length it prints the median real-time factor
// (seconds from the request to the reply over the recording's seconds) of the engine and of
// pocketsphinx_batch (its own per-recording wall time), their ratio, and the engine's ratio to
// the target of 0.1; then the median seconds of a 3 s sentence (target 0.35 s) and the word
// error rates.
//
//   build/bench/helper/helper_transcribe_bench [rounds]
//
// Each round transcribes every recording once with each; the medians run over rounds and voices.
// With RAVLO_BENCH_SHOW set it also prints what each heard.

#include "AudioDecoder.h"
#include "HelperProcess.h"
#include "Speech.h"
#include "TempFolder.h"
#include "WordAlignment.h"
#include "Words.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace ravlo::helper;
namespace fs = std::filesystem;

constexpr double kTargetRealTimeFactor = 0.1;
constexpr double kTargetSentenceSeconds = 0.35;
const std::vector<std::string> kVoices = {"slt", "awb", "rms", "kal16"};

const std::string kShort = "see you soon";
const std::vector<std::string> kSentences = {
    "we should leave early to avoid the traffic",
    "the package arrived at the office this afternoon",
    "please turn off the lights when you go to bed",
    "my brother is learning to play the guitar",
    "the restaurant on the corner serves good coffee",
    "they are planning a trip to the mountains",
    "i need to finish this chapter before dinner",
    "the teacher gave the class an extra week",
    "can you pick up the kids from school today",
    "the garden looks beautiful after the rain",
    "he left his umbrella on the bus again",
    "we have to renew our passports this year",
    "the museum is free on the first day of the month",
    "she always reads the news before breakfast",
    "the printer on the second floor is out of paper",
    "let us meet at the station at half past six",
    "the neighbours are painting their fence blue",
    "remember to bring a jacket because it gets cold at night",
    "the bakery sells fresh bread every morning",
    "our team won the match by a single point",
};

struct Recording {
    std::string name;   // "<seconds>-<voice>"
    int seconds = 0;    // its length class: 1, 3, 10 or 60
    std::string text;   // what is said
    std::vector<float> samples;
};

std::vector<float> joined(const std::vector<std::string> &sentences, const std::string &voice, const fs::path &work)
{
    std::vector<float> samples;
    for (const std::string &sentence : sentences) {
        if (!samples.empty())
            samples.insert(samples.end(), AudioDecoder::kSampleRate / 2, 0.0F);
        const std::vector<float> said = testing::Speech::say(sentence, voice, work);
        samples.insert(samples.end(), said.begin(), said.end());
    }
    return samples;
}

std::string joinedText(const std::vector<std::string> &sentences)
{
    std::string text;
    for (const std::string &sentence : sentences)
        text += (text.empty() ? "" : " ") + sentence;
    return text;
}

std::vector<Recording> makeRecordings(const fs::path &work)
{
    std::vector<Recording> recordings;
    // Every sentence once: a minute of speech.
    const std::vector<std::string> &minute = kSentences;
    for (std::size_t v = 0; v < kVoices.size(); ++v) {
        const std::string &voice = kVoices[v];
        const std::vector<std::string> sentence{kSentences[v]};
        const std::vector<std::string> three{kSentences[4 + v], kSentences[8 + v], kSentences[12 + v]};
        recordings.push_back({"1-" + voice, 1, kShort, joined({kShort}, voice, work)});
        recordings.push_back({"3-" + voice, 3, sentence[0], joined(sentence, voice, work)});
        recordings.push_back({"10-" + voice, 10, joinedText(three), joined(three, voice, work)});
        recordings.push_back({"60-" + voice, 60, joinedText(minute), joined(minute, voice, work)});
    }
    return recordings;
}

void writeWav(const fs::path &path, const std::vector<float> &samples)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(AudioDecoder::kSampleRate);
    put32(AudioDecoder::kSampleRate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    for (float s : samples)
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(s, -1.0F, 1.0F) * 32767.0F)));
}

struct Result {
    double seconds = 0; // wall time of the recognition
    std::string text;
};

// pocketsphinx_batch over every recording in one process: its per-recording wall time and text.
std::map<std::string, Result> runBatch(const std::vector<Recording> &recordings, const fs::path &work)
{
    const fs::path model = RAVLO_SPHINX_MODEL_DIR;
    std::ofstream control(work / "batch.ctl");
    for (const Recording &r : recordings) {
        writeWav(work / (r.name + ".wav"), r.samples);
        control << r.name << "\n";
    }
    control.close();
    const fs::path log = work / "batch.log";
    const fs::path hypotheses = work / "batch.hyp";
    testing::runTool({RAVLO_POCKETSPHINX_BATCH, "-adcin", "yes", "-cepdir", work.string(), "-cepext", ".wav", "-ctl",
         (work / "batch.ctl").string(), "-hmm", (model / "en-us").string(), "-lm", (model / "en-us.lm.bin").string(),
         "-dict", (model / "cmudict-en-us.dict").string(), "-hyp", hypotheses.string(), "-logfn", log.string()});
    std::map<std::string, Result> results;
    std::ifstream logIn(log);
    const std::regex timing(R"(batch\.c\(\d+\): (\S+): [0-9.]+ seconds speech, [0-9.]+ seconds CPU, ([0-9.]+) seconds wall)");
    for (std::string line; std::getline(logIn, line);) {
        std::smatch m;
        if (std::regex_search(line, m, timing))
            results[m[1]].seconds = std::stod(m[2]);
    }
    std::ifstream hypIn(hypotheses);
    const std::regex hypothesis(R"(^(.*) \((\S+?)(?: -?\d+)?\)\s*$)");
    for (std::string line; std::getline(hypIn, line);) {
        std::smatch m;
        if (std::regex_match(line, m, hypothesis))
            results[m[2]].text = m[1];
    }
    return results;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void pinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

struct WordCount {
    std::size_t words = 0, errors = 0;
    void add(const std::string &reference, const std::string &heard)
    {
        const auto expected = Words::keys(reference);
        words += expected.size();
        errors += WordAlignment::errors(expected, Words::keys(heard)).total();
    }
    double percent() const { return words ? 100.0 * static_cast<double>(errors) / static_cast<double>(words) : 0; }
};

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    pinToOneCore();
    testing::TempFolder folder;
    const std::vector<Recording> recordings = makeRecordings(folder.path());

    testing::HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.start();
    helper.request("warm_up");

    std::map<int, std::vector<double>> engineFactors, batchFactors;
    std::vector<double> sentenceSeconds;
    WordCount engineWords, batchWords;
    for (int round = 0; round < rounds; ++round) {
        const std::map<std::string, Result> batch = runBatch(recordings, folder.path());
        for (const Recording &r : recordings) {
            const double length = static_cast<double>(r.samples.size()) / AudioDecoder::kSampleRate;
            const nlohmann::json params{{"audio", AudioDecoder::encode(r.samples)},
                                        {"sample_rate", AudioDecoder::kSampleRate},
                                        {"retain", false},
                                        {"speech_seconds", length}};
            const auto start = std::chrono::steady_clock::now();
            const nlohmann::json reply = helper.request("transcribe", params);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (reply.value("ok", false) != true) {
                std::fprintf(stderr, "transcribe failed: %s\n", reply.dump().c_str());
                return 1;
            }
            const auto found = batch.find(r.name);
            if (found == batch.end()) {
                std::fprintf(stderr, "pocketsphinx_batch gave nothing for %s\n", r.name.c_str());
                return 1;
            }
            engineFactors[r.seconds].push_back(seconds / length);
            batchFactors[r.seconds].push_back(found->second.seconds / length);
            if (r.seconds == 3)
                sentenceSeconds.push_back(seconds);
            if (std::getenv("RAVLO_BENCH_SHOW"))
                std::fprintf(stderr, "%s\n  engine: %s\n  batch:  %s\n", r.name.c_str(), reply.value("text", "").c_str(), found->second.text.c_str());
            if (round == 0) {
                engineWords.add(r.text, reply.value("text", ""));
                batchWords.add(r.text, found->second.text);
            }
        }
    }

    for (const auto &[seconds, factors] : engineFactors) {
        const double engine = median(factors);
        const double reference = median(batchFactors[seconds]);
        std::printf("helper transcribe, %2d s of speech: real-time factor %.3f, pocketsphinx_batch %.3f (ratio %.2f), "
                    "target %.1f: ratio %.2f\n",
                    seconds, engine, reference, reference > 0 ? engine / reference : 0.0, kTargetRealTimeFactor,
                    engine / kTargetRealTimeFactor);
    }
    const double sentence = median(sentenceSeconds);
    std::printf("helper transcribe, a 3 s sentence: %.3f s, target %.2f s: ratio %.2f\n", sentence,
                kTargetSentenceSeconds, sentence / kTargetSentenceSeconds);
    std::printf("word error rate over %zu words: engine %.2f %%, pocketsphinx_batch %.2f %% (difference %+.2f points)\n",
                engineWords.words, engineWords.percent(), batchWords.percent(),
                engineWords.percent() - batchWords.percent());
    return 0;
}
