/*
 * Works out from the command line and RAVLO_HOME whether the process runs a journey and which data
 * folder it then uses. The argument-taking functions hold the rules, and the parameterless ones
 * pass them this process's values afresh at each call. Only the key-listening flag is stored
 * state.
 */
#include "JourneyMode.h"

#include "Paths.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>

namespace ravlo::JourneyMode {

namespace {

const QString kJourney = QStringLiteral("--rv-journey");
const QString kHome = QStringLiteral("--rv-home");

std::atomic_bool listening = false;

QStringList processArguments()
{
    // Nothing is cached, so a call made before the application object exists sees no arguments,
    // while a later call sees the real ones.
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::arguments().mid(1);
}

} // namespace

const char kRefusal[] = "rv-journey: no --rv-home folder given; refusing to run against the real one\n";

void writeError(const QByteArray &text)
{
    // Written by length, not up to a null byte; the flush matters if stderr has been given a
    // buffer.
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
}

bool isOnFor(const QStringList &arguments)
{
    return arguments.contains(kJourney);
}

std::optional<QString> homeFor(const QStringList &arguments, const QString &ravloHome)
{
    const qsizetype at = arguments.indexOf(kHome);
    // An empty folder argument does not end the search: "--rv-home" followed by "" still falls
    // through to RAVLO_HOME.
    if (at >= 0 && at + 1 < arguments.size() && !arguments.at(at + 1).isEmpty())
        return arguments.at(at + 1);
    if (!ravloHome.isEmpty())
        return ravloHome;
    return std::nullopt;
}

std::optional<QString> requestedSpecFor(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(kJourney);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

QString dataFolderFor(const QStringList &arguments, const QString &ravloHome)
{
    if (!isOnFor(arguments))
        return Paths::dataFolder();
    if (const std::optional<QString> given = homeFor(arguments, ravloHome))
        return *given;
    // A journey without a home must not fall back to Paths::dataFolder(), which would mix its
    // files with the user's own.
    return Paths::tempFolder() + QStringLiteral("/ravlo-journey-without-home");
}

bool isOn()
{
    return isOnFor(processArguments());
}

std::optional<QString> home()
{
    return homeFor(processArguments(), qEnvironmentVariable("RAVLO_HOME"));
}

std::optional<QString> requestedSpec()
{
    return requestedSpecFor(processArguments());
}

QString dataFolder()
{
    return dataFolderFor(processArguments(), qEnvironmentVariable("RAVLO_HOME"));
}

bool listensToKeys()
{
    return listening.load();
}

void setListensToKeys()
{
    listening.store(true);
}

} // namespace ravlo::JourneyMode
