/*
 * Turns changes of the application's state into lines in the terminal. Signals bring no text
 * along: a handler reads the current value from the state, compares it with what it last printed
 * and writes only when the two differ. A signal that repeats itself therefore adds no second line.
 */
#include "TerminalReport.h"

#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "engine/protocol/EngineStatus.h"
#include "engine/supervisor/DaemonSupervisor.h"

#include "clock/Clock.h"

#include <QTextStream>

namespace ravlo {

// Nothing is printed for what is already set here; apart from the timer, the report speaks only
// when a later signal arrives.
TerminalReport::TerminalReport(AppState &state, QTextStream &out) : state_(state), out_(out)
{
    connect(&state, &AppState::statusChanged, this, &TerminalReport::check);
    connect(&state.hotkeys(), &HotkeyManager::registrationProblemChanged, this, &TerminalReport::check);
    connect(&state, &AppState::strellStateChanged, this, &TerminalReport::follow);
    connect(&state.supervisor(), &DaemonSupervisor::lastErrorChanged, this, &TerminalReport::engineProblem);
    // Loading the model takes seconds; an engine that has not answered in half a minute
    // has failed to start, and its log says why.
    state.clock().singleShot(kEngineWait, this, [this] {
        // An engine that has reported a status, or an error that engineProblem() has printed,
        // needs no hint.
        if (!state_.status() && state_.supervisor().lastError().isEmpty())
            out_ << "The speech engine has not answered yet; its log is " << state_.supervisor().engineLogPath()
                 << Qt::endl;
    });
}

void TerminalReport::check()
{
    HotkeyManager &hotkeys = state_.hotkeys();
    // problem_ keeps its text when the problem clears, so the same problem coming back is not
    // printed again.
    if (!hotkeys.registrationProblem().isEmpty() && hotkeys.registrationProblem() != problem_) {
        problem_ = hotkeys.registrationProblem();
        out_ << "RAVLO cannot watch the trigger key: " << problem_ << Qt::endl;
    }
    const std::optional<EngineStatus> &status = state_.status();
    if (status && status->loadError && *status->loadError != loadError_) {
        loadError_ = *status->loadError;
        out_ << "RAVLO cannot load its speech model: " << loadError_ << Qt::endl;
    }
    // Readiness needs both engine and key, and either may come last, so both signals lead here.
    if (said_ || !status || !status->ready || !hotkeys.isArmed())
        return;
    said_ = true;
    QString action = hotkeys.trigger().action();
    if (!action.isEmpty())
        action[0] = action[0].toLower();
    out_ << "RAVLO is ready: " << action << " and speak; the words are typed where the cursor is. Ctrl+C quits."
         << Qt::endl;
}

// Why the engine does not run, each time the reason changes.
void TerminalReport::engineProblem()
{
    const QString error = state_.supervisor().lastError();
    if (error.isEmpty() || error == engineError_)
        return;
    engineError_ = error;
    out_ << error << Qt::endl;
}

// Errors and announcements are printed as they are shown, once each.
void TerminalReport::follow()
{
    const StrellState &state = state_.strellState();
    if ((state.isAnnouncement() || state.is(StrellState::Case::error)) && state.text() != shown_) {
        shown_ = state.text();
        out_ << shown_ << Qt::endl;
    } else if (!state.isAnnouncement() && !state.is(StrellState::Case::error)) {
        // Forgetting the text once an ordinary state follows lets the same error be printed again
        // when it recurs.
        shown_.clear();
    }
}

} // namespace ravlo
