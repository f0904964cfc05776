/*
 * Folds two synchronous accessibility checks and a possibly asynchronous microphone query into one
 * permissions record, and signals when that record changes. refresh() and requestMicrophone()
 * share a single running query, whose answer is stored by receiveMicrophone() before the waiting
 * callbacks are released. The two desktop requests poll through checkEverySecond(), which
 * refreshes the record and then tests it.
 */
#include "PermissionsGate.h"

#include "core/keys/HotkeyManager.h"

#include "clock/Clock.h"

#include <QPointer>

namespace ravlo {

namespace {
bool ask(const std::function<bool()> &check)
{
    return check && check();
}
} // namespace

PermissionsGate::PermissionsGate(Clock &clock, HotkeyManager &hotkeys, Checks checks, QObject *parent)
    : QObject(parent), clock_(clock), hotkeys_(hotkeys), checks_(std::move(checks))
{
    // The manager asks the same trust before it watches the keyboard.
    hotkeys_.setTrustCheck([trusted = checks_.accessibilityTrusted] { return ask(trusted); });
}

void PermissionsGate::refresh()
{
    const bool trusted = ask(checks_.accessibilityTrusted);
    // The refusal check is skipped without trust, so a stale grant always implies a trusted one in
    // the record.
    const bool stale = trusted && ask(checks_.accessibilityRefused);
    // A query that answers at once is folded into this one assignment.
    refreshing_ = true;
    startMicrophoneQuery();
    refreshing_ = false;
    // While the query is still running, microphone_ holds the previous answer, so the record does
    // not drop to false during the wait.
    assign({microphone_, trusted, stale});
    // An answer given at once returned early from receiveMicrophone(), so its callbacks are
    // released here, after the record is up to date.
    if (!microphoneQueryRunning_)
        answerMicrophoneRequests();
}

void PermissionsGate::requestMicrophone(std::function<void()> answered)
{
    // Queued before the query starts: an answer given at once empties the list, and this request
    // must already be in it.
    microphoneRequests_.push_back(std::move(answered));
    startMicrophoneQuery();
    if (!microphoneQueryRunning_ && !checks_.queryMicrophone)
        answerMicrophoneRequests(); // no query to wait for: the microphone stays off
}

void PermissionsGate::startMicrophoneQuery()
{
    if (!checks_.queryMicrophone || microphoneQueryRunning_)
        return;
    // Set before the call, because an answer given at once clears it inside the call. Set
    // afterwards, it would stay true and block later queries.
    microphoneQueryRunning_ = true;
    checks_.queryMicrophone([self = QPointer<PermissionsGate>(this)](bool authorised) {
        if (self)
            self->receiveMicrophone(authorised);
    });
}

void PermissionsGate::receiveMicrophone(bool authorised)
{
    microphoneQueryRunning_ = false;
    microphone_ = authorised;
    if (refreshing_)
        return;
    Permissions updated = permissions_;
    updated.microphone = authorised;
    assign(updated);
    answerMicrophoneRequests();
}

void PermissionsGate::answerMicrophoneRequests()
{
    // A request may ask again (or refresh) from its callback: that waits for the next answer.
    std::vector<std::function<void()>> waiting;
    waiting.swap(microphoneRequests_);
    for (const auto &answered : waiting)
        if (answered)
            answered();
}

void PermissionsGate::assign(const Permissions &permissions)
{
    if (permissions == permissions_)
        return;
    // Stored before the signal, so a listener that reads permissions() sees the new record.
    permissions_ = permissions;
    emit permissionsChanged();
}

void PermissionsGate::requestAccessibility()
{
    if (checks_.promptAccessibility)
        checks_.promptAccessibility();
    checkEverySecond(kRequestChecks, [this] {
        if (!permissions_.accessibility)
            return false;
        syncHotkeys();
        return true;
    });
}

void PermissionsGate::openAccessibilitySettings()
{
    if (checks_.openAccessibilitySettings)
        checks_.openAccessibilitySettings();
    checkEverySecond(kSettingsChecks, [this] { return !permissions_.accessibilityStale; });
}

void PermissionsGate::checkEverySecond(int remaining, std::function<bool()> done)
{
    if (remaining <= 0)
        return;
    // The next check is scheduled only after this one fails. With remaining at 1, this check still
    // runs and the follow-up call returns at once.
    clock_.singleShot(kCheckInterval, this, [this, remaining, done = std::move(done)] {
        refresh();
        if (!done())
            checkEverySecond(remaining - 1, done);
    });
}

bool PermissionsGate::hotkeysWanted() const
{
    return !checks_.hotkeysWanted || checks_.hotkeysWanted();
}

void PermissionsGate::syncHotkeys()
{
    if (hotkeysWanted())
        hotkeys_.start();
    else
        hotkeys_.stop();
}

void PermissionsGate::repairHotkeys()
{
    if (!hotkeys_.isArmed() && permissions_.accessibility && hotkeysWanted())
        hotkeys_.start();
}

} // namespace ravlo
