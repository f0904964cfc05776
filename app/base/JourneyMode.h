#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo {

// The build-verification journey mode of a process and where such a run keeps its data. A
// process is in journey mode when "--rv-journey" is among its arguments, from its start to its
// end. The journey file follows "--rv-journey"; the journey's data folder (its home) follows
// "--rv-home", else comes from the environment variable RAVLO_HOME.
//
// During a journey the state object's data folder is the home: the engine's socket, database
// and recordings and "logs/dictation.log" live there. Without a home it would be
// "ravlo-journey-without-home" in the temporary folder, but the application never uses it: its
// start (main) refuses a journey without a home before it reads or writes a file.
// Whatever the mode, the engine output log, the sign-in trace, the crash breadcrumb, the
// analytics spool, the keyring owner file and the model folders stay in the user's real data
// folder (Paths::dataFolder()), as do the preferences.
//
// The *For functions are the rules on given arguments (without the program) and a given value of
// RAVLO_HOME; the others apply them to this process. Safe from any thread, except that the
// process's arguments need the Qt application object (none reads as no arguments).
namespace JourneyMode {

// "rv-journey: no --rv-home folder given; refusing to run against the real one\n"
extern const char kRefusal[];
// Writes a journey's message ("rv-journey: …", with its line feed) to standard error at once.
void writeError(const QByteArray &text);

bool isOnFor(const QStringList &arguments);
// At the first "--rv-home": the argument after it, unless it is missing or empty; then a
// non-empty RAVLO_HOME; else none.
std::optional<QString> homeFor(const QStringList &arguments, const QString &ravloHome);
// The argument after the first "--rv-journey", whatever it is; none when it is the last or absent.
std::optional<QString> requestedSpecFor(const QStringList &arguments);
// The state object's data folder.
QString dataFolderFor(const QStringList &arguments, const QString &ravloHome);

bool isOn();
std::optional<QString> home();
std::optional<QString> requestedSpec();
QString dataFolder();

// Whether the journey drives the trigger keys, so that the hot keys are armed in journey mode;
// set once by the journey runner, never cleared. False at start.
bool listensToKeys();
void setListensToKeys();

} // namespace JourneyMode
} // namespace ravlo
