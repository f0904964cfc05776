/*
 * Wraps the lumo_ library as one transcriber handle and one stream handle, both kept in Library
 * under its mutex, where a negative value means none. load() fills the first, and begin() calls
 * load() and then fills the second. append() feeds the stream, transcript() reads it, and end()
 * stops, reads and frees it. The private helpers of Library take no lock themselves, so the public
 * methods lock first and then call them. Negative codes from loading and stream creation become
 * Failure values carrying the library's error text.
 */
#include "LumoPreview.h"

#include "GraniteCore.h"
#include "ModelFolder.h"
#include "TranscriptLines.h"

#include "base/Edition.h"

#include "lumo.h"

#include <QFile>
#include <QLocale>

#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>

namespace ravlo {
namespace {

// The medium streaming model; the version argument is only logged by the library.
constexpr uint32_t kArchitecture = LUMO_MODEL_ARCH_MEDIUM_STREAMING;
constexpr int32_t kLibraryVersion = 30000;

const ModelFolder::Places kPreviewPlaces{QStringLiteral("models/preview"), QStringLiteral("models/preview-lumo"),
                                  QStringLiteral("encoder.ort")};

// The kB figure of the "MemAvailable:" line of /proc/meminfo, or none.
std::optional<double> memAvailableKb()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        double kb = 0;
        // The extractions run left to right, so a matching name without a readable number is
        // passed over like any other line, and the search ends with none.
        if (fields >> name && name == "MemAvailable:" && fields >> kb)
            return kb;
    }
    return std::nullopt;
}

QString errorText(int32_t code)
{
    return QString::fromUtf8(lumo_error_to_string(code));
}

} // namespace

// The handles are valid only in the order transcriber, then stream: a stream belongs to the
// transcriber it was created with and has to be freed before it.
struct LumoPreview::Library {
    std::optional<QString> directoryOverride;
    std::function<double()> availableGb;

    // Guards the handles and every library call.
    mutable std::mutex mutex;
    int32_t transcriber = -1;
    int32_t stream = -1;

    // The current transcript of the open stream; the caller holds the mutex.
    QString readTranscript()
    {
        if (transcriber < 0 || stream < 0)
            return {};
        transcript_t *transcript = nullptr;
        if (lumo_transcribe_stream(transcriber, stream, 0, &transcript) != 0 || !transcript)
            return {};
        QStringList lines;
        // The count is capped while still 64 bits wide, so a huge line_count cannot wrap before
        // the comparison. With 5000 lines, the first 4096 are read.
        const uint64_t count = std::min<uint64_t>(transcript->line_count, uint64_t(kMaxLines));
        // A null line array ends the loop at once, and a line with null text is left out.
        for (uint64_t i = 0; i < count && transcript->lines; ++i)
            if (const char *text = transcript->lines[i].text)
                lines.append(QString::fromUtf8(text));
        return TranscriptLines::joined(lines);
    }

    // Frees the open stream, if any; the caller holds the mutex.
    void freeStream()
    {
        if (stream >= 0 && transcriber >= 0)
            lumo_free_stream(transcriber, stream);
        stream = -1;
    }
};

QString LumoPreview::Failure::description() const
{
    switch (kind) {
    case Kind::notEnoughMemory:
        return QStringLiteral("notEnoughMemory(%1)")
            .arg(QString::number(availableGb, 'g', QLocale::FloatingPointShortest));
    case Kind::load:
        return QStringLiteral("load(%1)").arg(message);
    case Kind::stream:
        return QStringLiteral("stream(%1)").arg(message);
    // The missing model has no payload and shares the return after the switch, which also gives
    // the function a value on every path.
    case Kind::modelMissing:
        break;
    }
    return QStringLiteral("modelMissing");
}

LumoPreview::LumoPreview(std::optional<QString> directory, std::function<double()> availableGb)
    : library_(std::make_unique<Library>())
{
    library_->directoryOverride = std::move(directory);
    // An empty std::function throws when called, so the default reading is put in here and load()
    // can call it unconditionally.
    library_->availableGb = availableGb ? std::move(availableGb) : std::function<double()>(&LumoPreview::availableGB);
}

LumoPreview::~LumoPreview()
{
    unload();
}

std::optional<QString> LumoPreview::modelDirectory()
{
    if (Edition::isSmall() || GraniteCore::isAvailable())
        return std::nullopt;
    return ModelFolder::find(kPreviewPlaces);
}

std::optional<QString> LumoPreview::modelDirectoryIn(const QString &bundleFolder, const QString &dataFolder,
                                                     bool release)
{
    return ModelFolder::findIn(kPreviewPlaces, bundleFolder, dataFolder, release);
}

double LumoPreview::availableGB()
{
    const std::optional<double> kb = memAvailableKb();
    // An unreadable figure counts as unlimited memory, so it does not stop load() from trying.
    if (!kb)
        return std::numeric_limits<double>::max();
    // The figure is in units of 1024 bytes: 2621440 kB * 1024 / 2^30 = 2.5 GB, which just passes
    // the check in load(), as only less than kMinimumGb is refused.
    return *kb * 1024.0 / double(1ULL << 30);
}

Result<void, LumoPreview::Failure> LumoPreview::load()
{
    // Held through the whole load, so two threads calling at once cannot both create a
    // transcriber; the second finds the handle set.
    const std::lock_guard lock(library_->mutex);
    if (library_->transcriber >= 0)
        return {};
    const std::optional<QString> folder = library_->directoryOverride ? library_->directoryOverride : modelDirectory();
    if (!folder)
        return Failure::modelMissing();
    if (const double gb = library_->availableGb(); gb < kMinimumGb)
        return Failure::notEnoughMemory(gb);
    const int32_t handle = lumo_load_transcriber_from_files(QFile::encodeName(*folder).constData(), kArchitecture,
                                                            nullptr, 0, kLibraryVersion);
    if (handle < 0)
        return Failure::load(errorText(handle));
    library_->transcriber = handle;
    return {};
}

Result<void, LumoPreview::Failure> LumoPreview::begin()
{
    // load() takes the same non-recursive mutex, so it has to return before begin() locks, or the
    // thread would deadlock.
    if (Result<void, Failure> loaded = load(); !loaded)
        return loaded;
    const std::lock_guard lock(library_->mutex);
    // Unloaded between the two steps (residency).
    if (library_->transcriber < 0)
        return Failure::modelMissing();
    // Storing the new handle would otherwise lose the old one, and its stream could no longer be
    // freed.
    library_->freeStream();
    const int32_t stream = lumo_create_stream(library_->transcriber, 0);
    if (stream < 0)
        return Failure::stream(errorText(stream));
    library_->stream = stream;
    lumo_start_stream(library_->transcriber, stream);
    return {};
}

void LumoPreview::append(const std::vector<float> &samples, int sampleRate)
{
    const std::lock_guard lock(library_->mutex);
    if (library_->transcriber < 0 || library_->stream < 0 || samples.empty())
        return;
    lumo_transcribe_add_audio_to_stream(library_->transcriber, library_->stream, samples.data(), samples.size(),
                                        sampleRate, 0);
}

QString LumoPreview::transcript()
{
    const std::lock_guard lock(library_->mutex);
    return library_->readTranscript();
}

QString LumoPreview::end()
{
    const std::lock_guard lock(library_->mutex);
    if (library_->transcriber < 0 || library_->stream < 0)
        return {};
    lumo_stop_stream(library_->transcriber, library_->stream);
    // Read after the stop, to include the flushed audio, and before freeStream() resets the
    // handle, after which readTranscript() gives an empty text.
    QString text = library_->readTranscript();
    library_->freeStream();
    return text;
}

void LumoPreview::unload()
{
    const std::lock_guard lock(library_->mutex);
    // The stream goes first because freeing it needs the transcriber's handle. With both handles
    // back at -1, a repeated call, such as the destructor's, frees nothing.
    library_->freeStream();
    if (library_->transcriber >= 0)
        lumo_free_transcriber(library_->transcriber);
    library_->transcriber = -1;
}

bool LumoPreview::isLoaded() const
{
    const std::lock_guard lock(library_->mutex);
    return library_->transcriber >= 0;
}

} // namespace ravlo
