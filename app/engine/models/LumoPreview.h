#pragma once

#include "outcome/Result.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

// The in-process live-preview transcriber (the lumo_ library) as the application uses it:
// finds the preview model folder, refuses to load when the machine has too little memory
// available, loads the transcriber once and keeps it, runs one stream at a time (begin, feed
// audio, read the current transcript, end with the last transcript) and makes every library
// call under one lock.
//
// Model folder: none in the small edition or when the in-process recognizer is available
// (GraniteCore::isAvailable()); otherwise the first of <bundle>/models/preview and, unless the
// information list's "RVBuildConfiguration" is "release", <data folder>/models/preview-lumo
// that holds "encoder.ort".
//
// Threading: every method may be called from any thread; each library call and each read or
// write of the handles happens under the lock. A model unloaded between two calls (residency)
// is tolerated: the calls then do nothing.
class LumoPreview {
public:
    struct Failure {
        enum class Kind { notEnoughMemory, load, stream, modelMissing };
        Kind kind = Kind::modelMissing;
        double availableGb = 0; // notEnoughMemory
        QString message;        // load, stream: the library's error text

        static Failure notEnoughMemory(double gb) { return {Kind::notEnoughMemory, gb, {}}; }
        static Failure load(QString message) { return {Kind::load, 0, std::move(message)}; }
        static Failure stream(QString message) { return {Kind::stream, 0, std::move(message)}; }
        static Failure modelMissing() { return {}; }
        // The case and its payload, as logged: "notEnoughMemory(1.9)", "load(<text>)",
        // "stream(<text>)", "modelMissing".
        QString description() const;
        bool operator==(const Failure &) const = default;
    };

    // Below this much available memory, in GB, the transcriber is not loaded.
    static constexpr double kMinimumGb = 2.5;
    // The most transcript lines read per call.
    static constexpr int kMaxLines = 4096;

    // `directory`: a model folder to use instead of the search. `availableGb`: the memory
    // reading (tests); empty is availableGB().
    explicit LumoPreview(std::optional<QString> directory = std::nullopt, std::function<double()> availableGb = {});
    // Unloads.
    ~LumoPreview();
    LumoPreview(const LumoPreview &) = delete;
    LumoPreview &operator=(const LumoPreview &) = delete;

    // The model folder found by the rules above, or none.
    static std::optional<QString> modelDirectory();
    static std::optional<QString> modelDirectoryIn(const QString &bundleFolder, const QString &dataFolder,
                                                   bool release);
    // Available memory in GB (2^30 bytes): MemAvailable of /proc/meminfo; the largest finite
    // double when it cannot be read.
    static double availableGB();

    Result<void, Failure> load();
    // Loads when needed and opens a new stream (a stream already open is freed first).
    Result<void, Failure> begin();
    // Adds samples at `sampleRate` Hz to the open stream; nothing without one.
    void append(const std::vector<float> &samples, int sampleRate);
    // The current transcript of the open stream: its non-blank lines, trimmed, joined by "\n";
    // "" without a stream.
    QString transcript();
    // Stops the open stream (its remaining audio is flushed), returns its last transcript and
    // closes it; "" without one.
    QString end();
    // Closes the stream and frees the transcriber.
    void unload();
    bool isLoaded() const;

private:
    struct Library;
    std::unique_ptr<Library> library_;
};

} // namespace ravlo
