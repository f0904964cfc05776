// Request frames through the engine's real dispatcher: the parser, every operation with its
// parameter checks, the store (SQLite in a temporary folder made once per process), the
// recordings folder, the text rules and pocketsphinx (loaded once per process). Each input is
// one or more frames, one per line, sent in order; "@utterance" in a frame stands for the id
// of the latest dictation kept, so that a sequence can correct, mark or forget it.
//
// Every reply must be one line of a JSON object with "ok", and an "error" text when it is
// false. After each input the start-up sweep must find the recordings and the dictations in
// agreement; then every table of the store is emptied (through a second connection: one
// transaction, far cheaper than a new engine with its threads) and the recordings removed, so
// that no state grows and an input replays alike.

#include "Database.h"
#include "Engine.h"
#include "LiveMemory.h"
#include "RecordingFolder.h"
#include "SphinxDecoder.h"
#include "Statement.h"
#include "StorageOps.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace ravlo::helper;

constexpr std::size_t kMaxFrames = 16;
constexpr std::string_view kUtteranceToken = "@utterance";

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "fuzz_request: %s\n", what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// The process-wide pocketsphinx decoder, seen by each engine as its own: the engine may
// unload and load it again ("release_model", "warm_up") without reading the model each time.
class SharedDecoder : public SpeechDecoder {
public:
    explicit SharedDecoder(SphinxDecoder &decoder) : decoder_(decoder) {}
    std::string decode(const std::vector<float> &samples) override { return decoder_.decode(samples); }

private:
    SphinxDecoder &decoder_;
};

class Harness {
public:
    Harness() : folder_(makeFolder()), sphinx_(SphinxDecoder::defaultModelFolder())
    {
        Engine::Options options;
        options.dataFolder = folder_ / "data";
        options.decoderFactory = [this] { return std::make_unique<SharedDecoder>(sphinx_); };
        options.restCheckSeconds = 3600; // the rest watch never unloads during a run
        engine_ = std::make_unique<Engine>(options);
        store_ = std::make_unique<Database>((folder_ / "data" / "engine" / "store.sqlite3").string());
        tables_ = tablesOf(*store_);
    }
    ~Harness()
    {
        store_.reset();
        engine_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Checks what the input left, then empties the store, the recordings and the engine's
    // memory of the latest preview.
    void reset()
    {
        EngineServices &s = engine_->services();
        const StorageOps::Sweep sweep = StorageOps::sweepRecordings(s.utterances, s.recordings);
        if (sweep.orphansRemoved + sweep.draftsPlaced + sweep.draftsRemoved + sweep.namesForgotten != 0)
            fail("the recordings and the dictations disagree");
        {
            auto lock = store_->lock();
            Database::Transaction transaction(*store_);
            for (const std::string &table : tables_)
                store_->execute(("DELETE FROM \"" + table + "\"").c_str());
            transaction.commit();
        }
        s.recordings.removeAll();
        s.live.noteVoiceCommands(true);
        s.live.forgetPreview();
    }

    const Engine &engine() const { return *engine_; }

private:
    static fs::path makeFolder()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ravlo-fuzz-request-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("cannot make a temporary folder");
        return pattern;
    }

    static std::vector<std::string> tablesOf(Database &db)
    {
        auto lock = db.lock();
        std::vector<std::string> names;
        Statement s(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (s.step())
            names.push_back(s.text(0));
        return names;
    }

    fs::path folder_;
    SphinxDecoder sphinx_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Database> store_;
    std::vector<std::string> tables_;
};

Harness &harness()
{
    static Harness instance;
    return instance;
}

void check(const std::string &reply)
{
    if (reply.empty() || reply.back() != '\n' || reply.find('\n') != reply.size() - 1)
        fail("a reply is not one line");
    const nlohmann::json parsed = nlohmann::json::parse(reply.substr(0, reply.size() - 1), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("ok") || !parsed["ok"].is_boolean())
        fail("a reply is not an object with \"ok\": " + reply);
    if (!parsed["ok"].get<bool>() && (!parsed.contains("error") || !parsed["error"].is_string() ||
                                      parsed["error"].get_ref<const std::string &>().empty()))
        fail("a refusal carries no error text: " + reply);
}

std::string keptId(const std::string &reply)
{
    const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_object() && parsed.contains("utterance_id") && parsed["utterance_id"].is_string())
        return parsed["utterance_id"].get<std::string>();
    return {};
}

std::string withId(std::string_view frame, const std::string &id)
{
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t found = frame.find(kUtteranceToken, at);
        out.append(frame.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
        if (found == std::string_view::npos)
            return out;
        out += id;
        at = found + kUtteranceToken.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Harness &h = harness();
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string lastId;
    std::size_t at = 0;
    std::size_t frames = 0;
    do { // an empty input is one empty frame; a final line feed starts none
        const std::size_t end = std::min(input.find('\n', at), input.size());
        const std::string reply = h.engine().respond(withId(input.substr(at, end - at), lastId));
        check(reply);
        if (std::string id = keptId(reply); !id.empty())
            lastId = std::move(id);
        at = end + 1;
    } while (++frames < kMaxFrames && at < input.size());
    h.reset();
    return 0;
}
