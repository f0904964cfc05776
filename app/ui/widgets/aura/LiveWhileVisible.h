#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace ravlo {
class SessionWatch;
}

namespace ravlo::ui {

// Decides whether the aura animations inside a root widget may run: they are "live" exactly
// while the root's window is shown, not minimised and exposed on screen (an unmapped or fully
// covered window gets no expose), and the session's screens are awake and the session is
// active. Attached once to the root of a window's content (the HUD panel, the toast, the main
// window's content, the tray popup, setup, the tour); every AuraField and AuraOrb inside looks
// up the nearest one above it (isLive) and starts or stops its frame timer when it changes.
// Where none is attached, the answer is live.
//
// It follows the window through an event filter (show, hide, window state, expose, a new
// native window) and the session through SessionWatch::changed. A root without a window yet,
// or one that is hidden, is not live. GUI thread only; it belongs to the root (a child object)
// and the session watch must outlive it or be destroyed first (it is held weakly).
class LiveWhileVisible : public QObject {
    Q_OBJECT
public:
    // The probe of `root`, made on the first call; a later call gives the same probe and
    // replaces its session watch (null: only the window decides).
    static LiveWhileVisible *attach(QWidget *root, SessionWatch *session = nullptr);
    // The nearest probe at or above `widget`, or null.
    static LiveWhileVisible *governing(const QWidget *widget);
    // Whether the aura inside `widget` may animate: its nearest probe's answer, else true.
    static bool isLive(const QWidget *widget);

    bool live() const { return live_; }

signals:
    // Emitted when live() changes, after every field and orb inside has been told.
    void liveChanged(bool live);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LiveWhileVisible(QWidget *root, SessionWatch *session);
    void setSession(SessionWatch *session);
    void followWindow();
    void evaluate();
    void evaluateSoon();
    bool windowSeen() const;
    bool sessionSeen() const;

    QWidget *root_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    QPointer<SessionWatch> session_;
    QMetaObject::Connection sessionChanged_;
    QMetaObject::Connection visibilityChanged_;
    bool live_ = false;
};

} // namespace ravlo::ui
