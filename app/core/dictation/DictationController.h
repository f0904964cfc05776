#pragma once

#include "Dictation.h"
#include "DictationParts.h"
#include "core/state/DictationGestures.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace ravlo {

// Carries out the gestures and the capture's events on one Dictation at a time. A start from
// idle or an announcement retires the one before and makes a new one, so that nothing of an
// earlier dictation reaches a later one: a reply that arrives for it afterwards is dropped. Until
// then a dictation runs to its end even when the machine went back to idle before it (a cancel
// while the engine transcribes still lets the reply through).
//
// The gestures: begin() from idle or an announcement; end() from any state but idle, an
// announcement and transcribing; cancel() from any state but idle and an announcement (back to
// idle, "Bottle"); releasedTooSoon() in any state (the capture dropped, "Hold <key> while you
// speak" for 2.0 s); goHandsFree() while recording ("Tink"). The capture's events: speech
// started (listening becomes speaking), silence (ends a dictation not held down when the
// settings stop on silence), the capture cap, and a microphone that stopped giving input.
//
// GUI thread only. `parts` must outlive the controller.
class DictationController : public QObject, public DictationGestures {
    Q_OBJECT
public:
    explicit DictationController(DictationParts parts, QObject *parent = nullptr);
    ~DictationController() override;

    void begin() override;
    void end() override;
    void cancel() override;
    void releasedTooSoon() override;
    void goHandsFree() override;

    void speechStarted();
    void silenceDetected();
    void limitReached();
    // The microphone stopped giving input while recording (`message` says why): what was
    // recorded is transcribed as if the key had been let go; with nothing recorded the
    // dictation fails with `message`.
    void microphoneLost(const QString &message);

    // The last dictation begun; null before the first.
    Dictation *current() const { return current_.get(); }
    // Whether the stale-grant announcement has been shown in this run of the application.
    bool staleGrantShown() const { return staleGrantShown_; }

private:
    // The dictation of the gesture: the current one, or a new one when there is none.
    Dictation &ensureCurrent();
    void retire();

    DictationParts parts_;
    std::unique_ptr<Dictation> current_;
    std::vector<std::unique_ptr<Dictation>> retired_; // until the task that destroys them runs
    bool staleGrantShown_ = false;
};

} // namespace ravlo
