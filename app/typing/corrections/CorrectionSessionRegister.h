#pragma once

#include "typing/corrections/CorrectionServices.h"
#include "typing/corrections/CorrectionSession.h"
#include "typing/corrections/FieldReader.h"

#include "tasks/SerialWork.h"

#include <QList>

#include <memory>

namespace ravlo {

class Accessibility;
class Clock;
class FrontApp;

// The application's register of correction sessions. After each insertion the dictation core
// opens a session on the field typed into (start); the user's keystrokes and clicks while any
// session runs are routed to the sessions whose field has the focus; before the application
// itself types into an application (live typing, or deleting dictated text for a spoken
// command) that application's sessions end, so that its own typing is never taken for a
// correction (finish); and a dictation's text is recorded just before it is typed (typing), so
// that sessions still watching the same application cut it out of their readings. At most
// three sessions run: a fourth start ends the oldest first.
//
// GUI thread only; nothing here waits. Whether a session's field has the focus is asked on the
// accessibility bus after the keystroke was taken (the key itself is handled at once, and its
// effect applied with the keystroke's own time when the answer comes), as are all reads; one
// SerialWork keeps every session's bus work in order. The desktop's activations (FrontApp)
// make every focused session check its focus once. The layers and the clock must outlive the
// register and the bus work it started.
class CorrectionSessionRegister final : public CorrectionSessions {
    Q_OBJECT
public:
    // Most recorded later texts kept for sessions not started yet, and most sessions at once.
    static constexpr qsizetype kMaxPending = 3;
    static constexpr qsizetype kMaxActive = 3;
    // After a click, the field is read this much later.
    static constexpr double kClickReadDelay = 0.25;

    CorrectionSessionRegister(Accessibility &accessibility, FrontApp &frontApp, Clock &clock,
                              QObject *parent = nullptr);
    ~CorrectionSessionRegister() override;

    void start(const QString &utteranceID, const QString &inserted, std::shared_ptr<const FocusedField> element,
               const QString &appID) override;
    bool hasActive() const override { return !active_.isEmpty(); }
    void keystroke(const UserKeystroke &keystroke) override;
    void click() override;
    void typing(const QString &text, const std::optional<QString> &into) override;
    void finish(const std::optional<QString> &beforeTypingInto) override;

    // The running sessions, oldest first.
    const QList<CorrectionSession *> &active() const { return active_; }
    // The recorded later texts no session has claimed yet, oldest first.
    const QList<std::shared_ptr<LaterText>> &pending() const { return pending_; }

private:
    double uptime() const;
    // The following sessions (those with a tracker, not finished).
    QList<CorrectionSession *> following() const;
    // Asks the bus whether each of `sessions`' fields has the focus, and hands the answers
    // (none: unreadable) to `answered` on the GUI thread for the sessions still there.
    void askFocus(const QList<CorrectionSession *> &sessions,
                  std::function<void(CorrectionSession *, std::optional<bool>)> answered);
    void activated();
    void sessionFinished(CorrectionSession *session);

    std::shared_ptr<const FieldReader> reader_;
    SerialWork bus_{Pool::context};
    Clock &clock_;
    QList<CorrectionSession *> active_;
    QList<std::shared_ptr<LaterText>> pending_;
};

} // namespace ravlo
