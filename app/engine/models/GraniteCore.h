#pragma once

#include "clock/Clock.h"
#include "outcome/Result.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

// The in-process streaming recognizer (the rv_ library) as the application uses it: finds the
// model folder, loads the engine once and keeps it, runs one stream at a time (begin, feed
// samples, ask for committed and tentative text, finish with the final text), makes every
// library call under one lock, gives the library's cached memory back when streams end, and
// turns the library's error texts into Failure values.
//
// Model folder: the first of <bundle>/models/granite and, unless the information list's
// "RVBuildConfiguration" is "release", <data folder>/models/granite that holds
// "model.safetensors".
//
// Threading: every method may be called from any thread (the live typing, the final
// transcription and the command-line mode call from pool threads, residency from the GUI
// thread); the lock makes each load, session call and release atomic. load(), begin(),
// update() and finish() may take as long as a model run. The object itself is made and
// destroyed on one thread with an event loop (the GUI thread), where the delayed trim's timer
// runs; the clock must outlive it.
class GraniteCore {
public:
    struct Failure {
        enum class Kind { load, stream, modelMissing };
        Kind kind = Kind::modelMissing;
        QString message; // the library's message (load, stream)

        static Failure load(QString message) { return {Kind::load, std::move(message)}; }
        static Failure stream(QString message) { return {Kind::stream, std::move(message)}; }
        static Failure modelMissing() { return {Kind::modelMissing, {}}; }
        // "the speech model could not load: <message>", "transcription failed: <message>",
        // "the speech model is missing".
        QString description() const;
        bool operator==(const Failure &) const = default;
    };

    struct Texts {
        QString committed;
        QString tentative;
        bool operator==(const Texts &) const = default;
    };

    // The stability time every stream is begun with, in seconds.
    static constexpr double kStabilitySeconds = 1.5;
    // A finished stream's cache is trimmed this long after, unless a stream has begun by then.
    static constexpr std::chrono::milliseconds kTrimDelay{400};

    // `directory`: a model folder to use instead of the search.
    explicit GraniteCore(Clock &clock, std::optional<QString> directory = std::nullopt);
    // Frees the stream and the engine and trims the library's memory.
    ~GraniteCore();
    GraniteCore(const GraniteCore &) = delete;
    GraniteCore &operator=(const GraniteCore &) = delete;

    // The model folder found by the search, or none.
    static std::optional<QString> modelDirectory();
    // The same search in given folders (tests): `release` is whether the build configuration
    // is "release".
    static std::optional<QString> modelDirectoryIn(const QString &bundleFolder, const QString &dataFolder,
                                                   bool release);
    // Whether the search finds a folder; worked out once per process.
    static bool isAvailable();

    // Loads the engine unless it is loaded (the library's warm-up included).
    Result<void, Failure> load();
    // Loads when needed and opens a new stream (a stream already open is freed first).
    Result<void, Failure> begin();
    // Feeds the open stream without asking for text; nothing without a stream.
    void push(const std::vector<float> &samples);
    // Feeds `adding` and asks for text: the committed text and the tentative tail of the whole
    // stream, or none when nothing is new (also when no stream is open).
    Result<std::optional<Texts>, Failure> update(const std::vector<float> &adding);
    // Feeds `adding`, finishes the stream and returns its final text. The stream is closed
    // whatever the outcome.
    Result<QString, Failure> finish(const std::vector<float> &adding);
    // Closes the open stream without a result and trims the library's memory.
    void discard();
    // Closes the stream, frees the engine and trims the library's memory.
    void release();

    bool isLoaded() const;
    // When a stream last began or finished; the clock's zero instant before the first.
    Clock::Instant lastUsed() const;

private:
    struct Library;
    std::shared_ptr<Library> library_;
};

} // namespace ravlo
