#include "GraniteCore.h"

#include "ModelFolder.h"

#include "tasks/Tasks.h"

#include "rv.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <mutex>

namespace ravlo {
namespace {

const ModelFolder::Places kGranitePlaces{QStringLiteral("models/granite"), QStringLiteral("models/granite"),
                                  QStringLiteral("model.safetensors")};

// The calling thread's last library error, "unknown error" when the library gives none. Read at
// once after the failing call, on its thread.
QString libraryMessage()
{
    const char *text = rv_last_error();
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

QString copied(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// What the lock guards, and what the delayed trim holds weakly: it may outlive the GraniteCore
// for as long as a trim that has already started runs.
struct GraniteCore::Library : std::enable_shared_from_this<Library> {
    Library(Clock &clock, std::optional<QString> directory) : clock(clock), directoryOverride(std::move(directory)) {}

    Clock &clock;
    const std::optional<QString> directoryOverride;
    // Lives on the thread that made the GraniteCore, where the clock's timers are made; the
    // delayed trims' timers are its children and go with it. Destroyed by ~GraniteCore.
    std::unique_ptr<QObject> timers = std::make_unique<QObject>();
    std::atomic<Clock::Instant> lastUsed{Clock::Instant{}};

    // Guards the two handles and every library call that uses them.
    std::mutex mutex;
    RvEngine *engine = nullptr;
    RvStream *stream = nullptr;

    // The caller holds the mutex.
    void freeStream()
    {
        rv_stream_free(stream);
        stream = nullptr;
    }
    void freeEngine()
    {
        rv_engine_free(engine);
        engine = nullptr;
    }
    void touch() { lastUsed = clock.now(); }

    // Trims kTrimDelay from now, unless a stream is open then. The clock's timer is started on
    // the thread of `timers` (this may run on a pool thread); the trim itself runs on the work
    // pool, since it waits for the lock, and holds the library weakly. Without an application
    // there is no event loop to run the timer (the command-line mode, which ends soon after),
    // and nothing is scheduled.
    void trimSoon()
    {
        if (!QCoreApplication::instance())
            return;
        QObject *context = timers.get();
        QMetaObject::invokeMethod(
            context,
            [context, clock = &clock, weak = weak_from_this()] {
                clock->singleShot(kTrimDelay, context, [weak] {
                    detached(Pool::work, [weak] {
                        if (const std::shared_ptr<Library> library = weak.lock())
                            library->trimUnlessStreaming();
                    });
                });
            },
            Qt::QueuedConnection);
    }

    // The delayed trim: the cache is kept when a stream has begun meanwhile, so that a
    // dictation that follows at once does not fill it again.
    void trimUnlessStreaming()
    {
        const std::lock_guard lock(mutex);
        if (!stream)
            rv_memory_trim();
    }
};

QString GraniteCore::Failure::description() const
{
    switch (kind) {
    case Kind::load:
        return QStringLiteral("the speech model could not load: ") + message;
    case Kind::stream:
        return QStringLiteral("transcription failed: ") + message;
    case Kind::modelMissing:
        break;
    }
    return QStringLiteral("the speech model is missing");
}

GraniteCore::GraniteCore(Clock &clock, std::optional<QString> directory)
    : library_(std::make_shared<Library>(clock, std::move(directory)))
{}

GraniteCore::~GraniteCore()
{
    library_->timers.reset();
    const std::lock_guard lock(library_->mutex);
    library_->freeStream();
    library_->freeEngine();
    rv_memory_trim();
}

std::optional<QString> GraniteCore::modelDirectory()
{
    return ModelFolder::find(kGranitePlaces);
}

std::optional<QString> GraniteCore::modelDirectoryIn(const QString &bundleFolder, const QString &dataFolder,
                                                     bool release)
{
    return ModelFolder::findIn(kGranitePlaces, bundleFolder, dataFolder, release);
}

bool GraniteCore::isAvailable()
{
    static const bool available = modelDirectory().has_value();
    return available;
}

Result<void, GraniteCore::Failure> GraniteCore::load()
{
    const std::lock_guard lock(library_->mutex);
    if (library_->engine)
        return {};
    const std::optional<QString> folder = library_->directoryOverride ? library_->directoryOverride : modelDirectory();
    if (!folder)
        return Failure::modelMissing();
    RvEngine *engine = rv_engine_load(QFile::encodeName(*folder).constData());
    if (!engine)
        return Failure::load(libraryMessage());
    library_->engine = engine;
    return {};
}

Result<void, GraniteCore::Failure> GraniteCore::begin()
{
    if (Result<void, Failure> loaded = load(); !loaded)
        return loaded;
    const std::lock_guard lock(library_->mutex);
    library_->freeStream();
    // A release between the load and here leaves no engine: the library refuses ("no engine").
    RvStream *stream = rv_stream_begin(library_->engine, kStabilitySeconds);
    if (!stream)
        return Failure::stream(libraryMessage());
    library_->stream = stream;
    library_->touch();
    return {};
}

void GraniteCore::push(const std::vector<float> &samples)
{
    const std::lock_guard lock(library_->mutex);
    if (library_->stream && !samples.empty())
        rv_stream_push(library_->stream, samples.data(), samples.size());
}

Result<std::optional<GraniteCore::Texts>, GraniteCore::Failure> GraniteCore::update(const std::vector<float> &adding)
{
    const std::lock_guard lock(library_->mutex);
    if (!library_->stream)
        return std::optional<Texts>();
    if (!adding.empty())
        rv_stream_push(library_->stream, adding.data(), adding.size());
    const char *committed = nullptr;
    const char *tentative = nullptr;
    switch (rv_stream_update(library_->stream, &committed, &tentative)) {
    case 0:
        return std::optional<Texts>();
    case 1:
        return std::optional<Texts>(Texts{copied(committed), copied(tentative)});
    default:
        return Failure::stream(libraryMessage());
    }
}

Result<QString, GraniteCore::Failure> GraniteCore::finish(const std::vector<float> &adding)
{
    const std::lock_guard lock(library_->mutex);
    if (!library_->stream)
        return Failure::stream(QStringLiteral("no dictation in progress"));
    if (!adding.empty())
        rv_stream_push(library_->stream, adding.data(), adding.size());
    const char *text = nullptr;
    const int finished = rv_stream_finish(library_->stream, &text);
    // A success without a text is a failure whose message the library does not give.
    Result<QString, Failure> answer = finished == 1 && text ? Result<QString, Failure>(QString::fromUtf8(text))
                                      : finished == 1       ? Failure::stream(QStringLiteral("unknown error"))
                                                            : Failure::stream(libraryMessage());
    library_->freeStream();
    library_->touch();
    library_->trimSoon();
    return answer;
}

void GraniteCore::discard()
{
    const std::lock_guard lock(library_->mutex);
    library_->freeStream();
    rv_memory_trim();
}

void GraniteCore::release()
{
    const std::lock_guard lock(library_->mutex);
    library_->freeStream();
    library_->freeEngine();
    rv_memory_trim();
}

bool GraniteCore::isLoaded() const
{
    const std::lock_guard lock(library_->mutex);
    return library_->engine != nullptr;
}

Clock::Instant GraniteCore::lastUsed() const
{
    return library_->lastUsed;
}

} // namespace ravlo
