// The built engine killed (SIGKILL) while "transcribe" keeps a dictation, again and again, at
// varied moments of writing its recording: no recording is ever left without the dictation
// that holds it, and after each restart every recording has its dictation and every
// dictation's recording is there.

#include "AudioDecoder.h"
#include "Database.h"
#include "HelperProcess.h"
#include "SocketClient.h"
#include "Statement.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

namespace ravlo::helper {
namespace {

namespace fs = std::filesystem;
using testing::HelperProcess;
using testing::SocketClient;
using testing::TempFolder;

// A moment of keeping a recording, seen as an event of the recordings folder.
struct Moment {
    const char *name;
    std::uint32_t event;
    const char *suffix;
};
const Moment kMoments[] = {
    {"the draft is begun", IN_CREATE, ".part"},
    {"the draft is written", IN_CLOSE_WRITE, ".part"},
    {"the recording is placed", IN_MOVED_TO, ".f32"},
};

// Counts the events of one moment in a folder, from construction on.
class FolderWatch {
public:
    FolderWatch(const fs::path &folder, const Moment &moment) : moment_(moment)
    {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), moment.event) < 0)
            throw std::runtime_error("inotify failed");
    }
    ~FolderWatch() { ::close(fd_); }

    // False when `count` events have not come within `timeoutSeconds` (a guard against hanging).
    bool waitFor(int count, double timeoutSeconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (seen_ < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd readable{fd_, POLLIN, 0};
            ::poll(&readable, 1, static_cast<int>(left.count()));
            alignas(inotify_event) char buffer[8192];
            for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < got;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                    if ((event->mask & moment_.event) && event->len > 0 &&
                        std::string_view(event->name).ends_with(moment_.suffix))
                        ++seen_;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        }
        return true;
    }

private:
    Moment moment_;
    int fd_ = -1;
    int seen_ = 0;
};

// Sends "transcribe" with "retain" one after another until told to stop; the engine's death
// ends the request under way with an error, which is expected here.
class Dictations {
public:
    explicit Dictations(std::string socket) : socket_(std::move(socket))
    {
        std::vector<float> samples(4 * 16000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3F * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        params_ = {
            {"audio", AudioDecoder::encode(samples)}, {"sample_rate", 16000}, {"retain", true}, {"speech_seconds", 3.5},
            {"text", "please keep this dictation"},   {"asr_latency_s", 0.1}};
        thread_ = std::thread([this] { run(); });
    }
    ~Dictations()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void run()
    {
        while (!stop_) {
            try {
                SocketClient::request(socket_, "transcribe", params_, 60);
            } catch (const std::exception &) {
                return;
            }
        }
    }

    std::string socket_;
    nlohmann::json params_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::set<std::string> recordingsHeldInTheStore(const fs::path &store)
{
    Database db(store.string());
    auto lock = db.lock();
    std::set<std::string> held;
    Statement s(db, "SELECT audio_file FROM utterances WHERE audio_file IS NOT NULL");
    while (s.step())
        held.insert(s.text(0));
    return held;
}

std::set<std::string> filesOf(const fs::path &folder, std::string_view suffix)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(suffix))
            names.insert(name);
    }
    return names;
}

TEST(RecordingKillTest, AKilledTranscriptionNeverLeavesARecordingWithoutItsDictation)
{
    TempFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path recordings = data / "engine" / "recordings";
    const fs::path store = data / "engine" / "store.sqlite3";
    HelperProcess helper(RAVLO_HELPER_EXE, data);
    helper.start();
    std::size_t kept = 0;
    for (int round = 0; round < 18; ++round) {
        const Moment &moment = kMoments[round % 3];
        const int occurrence = 1 + (round / 3) % 3;
        SCOPED_TRACE(std::string("killed when ") + moment.name + " for the " + std::to_string(occurrence) +
                     ". time in round " + std::to_string(round));
        {
            FolderWatch watch(recordings, moment);
            Dictations dictations(helper.socketPath());
            ASSERT_TRUE(watch.waitFor(occurrence, 120)) << helper.log();
            helper.kill();
        }

        // What the killed engine left: every recording already has its dictation.
        const std::set<std::string> leftHeld = recordingsHeldInTheStore(store);
        for (const std::string &name : filesOf(recordings, ".f32"))
            EXPECT_TRUE(leftHeld.contains(name)) << name << " has no dictation";

        // After the restart's sweep: no draft, every recording held and every held one there.
        helper.start();
        const std::set<std::string> held = recordingsHeldInTheStore(store);
        EXPECT_EQ(filesOf(recordings, ".f32"), held);
        EXPECT_TRUE(filesOf(recordings, ".part").empty());
        EXPECT_GE(held.size(), kept) << "a kept recording was lost";
        kept = held.size();
    }
    EXPECT_GT(kept, 0U);
}

} // namespace
} // namespace ravlo::helper
