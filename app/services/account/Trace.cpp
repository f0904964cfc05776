#include "Trace.h"

#include "base/DictationLog.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "base/Preferences.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <optional>

namespace ravlo::account {

namespace {

constexpr QLatin1String kPreference{"trace_signin"};
constexpr qint64 kRotateAbove = 1'048'576;

// The switch and the path, each decided once under the mutex, which makes their first use safe
// against concurrent callers. The switch is also kept in an atomic, so that a step while the
// trace is off costs one read of it.
struct Decided {
    QMutex mutex;
    std::optional<QString> path;
};

// -1: not decided yet, else 0 or 1. Constant-initialised, so safe from any thread at any time.
constinit std::atomic<int> enabledState{-1};

Decided &decided()
{
    static Decided instance;
    return instance;
}

// Held for the whole of each write, so that entries of concurrent writers never interleave.
QMutex &writeLock()
{
    static QMutex lock;
    return lock;
}

bool decideEnabled()
{
    if (qgetenv("RAVLO_TRACE_SIGNIN") == "1")
        return true;
    return Preferences(Paths::preferencesFile()).boolValue(kPreference);
}

QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

bool Trace::enabled()
{
    if (const int known = enabledState.load(std::memory_order_acquire); known >= 0)
        return known == 1;
    const QMutexLocker locker(&decided().mutex);
    if (enabledState.load(std::memory_order_relaxed) < 0)
        enabledState.store(decideEnabled() ? 1 : 0, std::memory_order_release);
    return enabledState.load(std::memory_order_relaxed) == 1;
}

QString Trace::path()
{
    const bool on = enabled();
    Decided &d = decided();
    const QMutexLocker locker(&d.mutex);
    if (!d.path) {
        const QString folder = Paths::dataFolder() + QStringLiteral("/logs");
        if (on)
            Paths::ensurePrivateFolder(folder);
        d.path = folder + QStringLiteral("/signin.log");
    }
    return *d.path;
}

void Trace::signIn(const QString &text)
{
    if (!enabled())
        return;
    qCInfo(Log::account).noquote() << text;
    write(text, true);
}

void Trace::write(const QString &text, bool stamped)
{
    const QString file = path();
    const QMutexLocker locker(&writeLock());
    const QString entry = stamped ? stamp() + QStringLiteral("  ") + text + u'\n' : text;
    // Appended as the dictation log is: never through a link, 0600, moved aside to the one
    // backup ("signin.log.1") when it holds more than the bound.
    DictationLog::append(entry, file, kRotateAbove);
}

QString Trace::sessionHeader(const QString &version)
{
    return QStringLiteral("\n===== RAVLO %1 started %2 =====\n").arg(version, stamp());
}

void Trace::resetForTesting()
{
    Decided &d = decided();
    const QMutexLocker locker(&d.mutex);
    enabledState.store(-1, std::memory_order_release);
    d.path.reset();
}

} // namespace ravlo::account
