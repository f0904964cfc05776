#pragma once

#include "Permissions.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

namespace ravlo {

class Clock;
class HotkeyManager;

// Keeps the two grants dictation needs in step with the system and arms the global hot keys.
//
// refresh() reads the Accessibility trust and its staleness (trusted, but the accessibility
// calls are refused) at once, and takes the microphone's answer from an asynchronous query
// that it starts when none is running: the sound server may take up to two seconds to answer,
// which the GUI thread must not wait for. The record changes, and permissionsChanged() is
// emitted, only when a field differs, so the 3-second status tick wakes no observer when
// nothing moved.
//
// requestAccessibility() and openAccessibilitySettings() ask the desktop for the grant and then
// check once a second (60 and 120 times at most) until it is there or renewed. Calling either
// twice runs two independent waits. GUI thread only; the clock must outlive the gate.
class PermissionsGate : public QObject {
    Q_OBJECT
public:
    // What the gate reads and asks. Every check is called on the GUI thread; empty functions
    // answer false (not trusted, not refused, no microphone) or do nothing.
    struct Checks {
        // The accessibility layer's trust: the accessibility bus is enabled and answers.
        std::function<bool()> accessibilityTrusted;
        // Asked only when trusted: the accessibility calls are refused (the grant is stale).
        std::function<bool()> accessibilityRefused;
        // Starts a microphone authorisation query and calls `answer` with the result on the
        // GUI thread, later or at once. Production: AudioCapture::requestPermission().
        std::function<void(std::function<void(bool)> answer)> queryMicrophone;
        // Asks the desktop to let the user grant Accessibility (the system prompt).
        std::function<void()> promptAccessibility;
        // Opens the desktop's Accessibility settings.
        std::function<void()> openAccessibilitySettings;
        // Whether the hot keys should be armed at all: false only while a build-verification
        // journey dictates without key events. Empty: always.
        std::function<bool()> hotkeysWanted;
    };

    static constexpr std::chrono::seconds kCheckInterval{1};
    static constexpr int kRequestChecks = 60;   // checks after requestAccessibility()
    static constexpr int kSettingsChecks = 120; // checks after openAccessibilitySettings()

    PermissionsGate(Clock &clock, HotkeyManager &hotkeys, Checks checks, QObject *parent = nullptr);

    const Permissions &permissions() const { return permissions_; }

    // Re-reads both grants; cheap and synchronous (the microphone's answer follows when its
    // query finishes).
    void refresh();

    // Asks for the microphone: the microphone query of Checks (the sound server's answer; Linux
    // has no prompt to show), or the one already running. `answered` runs on the GUI thread
    // once that answer is in permissions(), later or at once.
    void requestMicrophone(std::function<void()> answered);

    // The system prompt, then a check every second for at most 60 s; on the grant the hot keys
    // are synchronised and the checks stop. Without a grant they stop silently.
    void requestAccessibility();
    // The desktop's Accessibility settings, then a check every second for at most 120 s until
    // the grant is no longer stale (at once, when it was not stale).
    void openAccessibilitySettings();

    // Arms the hot keys (HotkeyManager::start(), which arms them only when trusted), or
    // disarms them while the hot keys are not wanted.
    void syncHotkeys();
    // The status tick's repair: a manager that is not armed while Accessibility is trusted (and
    // the hot keys are wanted) is started again.
    void repairHotkeys();

signals:
    void permissionsChanged();

private:
    void assign(const Permissions &permissions);
    bool hotkeysWanted() const;
    void startMicrophoneQuery();
    void receiveMicrophone(bool authorised);
    void answerMicrophoneRequests();
    // Checks once a second, `remaining` more times, until `done` answers true.
    void checkEverySecond(int remaining, std::function<bool()> done);

    Clock &clock_;
    HotkeyManager &hotkeys_;
    Checks checks_;
    Permissions permissions_;
    bool microphone_ = false; // the last answer of the microphone query
    bool microphoneQueryRunning_ = false;
    bool refreshing_ = false; // inside refresh(): an answer given at once waits for its assignment
    std::vector<std::function<void()>> microphoneRequests_; // waiting for the running query
};

} // namespace ravlo
