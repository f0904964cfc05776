/*
 * Combines window and session state into one cached answer that aura tickers consult before
 * running. Events from the root, its window and the native window, along with visibility and
 * session signals, lead to evaluate(). When the answer flips, evaluate() calls the tickers below
 * the root, and each reads it back through isLive().
 */
#include "LiveWhileVisible.h"

#include "AuraTicker.h"

#include <session/SessionWatch.h>

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace ravlo::ui {

LiveWhileVisible *LiveWhileVisible::attach(QWidget *root, SessionWatch *session)
{
    // Only direct children count, so a probe attached to a nested widget is not taken for this
    // root's own.
    LiveWhileVisible *probe = root->findChild<LiveWhileVisible *>(QString(), Qt::FindDirectChildrenOnly);
    if (!probe)
        probe = new LiveWhileVisible(root, session);
    else
        probe->setSession(session);
    return probe;
}

LiveWhileVisible *LiveWhileVisible::governing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *probe = w->findChild<LiveWhileVisible *>(QString(), Qt::FindDirectChildrenOnly))
            return probe;
    }
    return nullptr;
}

bool LiveWhileVisible::isLive(const QWidget *widget)
{
    const LiveWhileVisible *probe = governing(widget);
    return !probe || probe->live();
}

LiveWhileVisible::LiveWhileVisible(QWidget *root, SessionWatch *session) : QObject(root), root_(root)
{
    root_->installEventFilter(this);
    // Comes before setSession(), whose evaluation needs the window and its handle to be known.
    followWindow();
    setSession(session);
}

void LiveWhileVisible::setSession(SessionWatch *session)
{
    disconnect(sessionChanged_);
    session_ = session;
    if (session)
        sessionChanged_ = connect(session, &SessionWatch::changed, this, &LiveWhileVisible::evaluate);
    evaluate();
}

// Watches the window the root sits in now, and its native window once it has one.
void LiveWhileVisible::followWindow()
{
    QWidget *window = root_->window();
    if (window != window_) {
        // When the root is itself the window, its filter came from the constructor and must stay,
        // or the root's own events would be lost.
        if (window_ && window_ != root_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window_ != root_)
            window_->installEventFilter(this);
    }
    QWindow *handle = window_->windowHandle();
    if (handle != handle_) {
        if (handle_)
            handle_->removeEventFilter(this);
        disconnect(visibilityChanged_);
        handle_ = handle;
        if (handle_) {
            handle_->installEventFilter(this);
            visibilityChanged_ = connect(handle_, &QWindow::visibilityChanged, this, &LiveWhileVisible::evaluate);
        }
    }
}

bool LiveWhileVisible::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WinIdChange:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        // Events of the native window itself do not change which window the root sits in.
        if (watched != handle_)
            followWindow();
        evaluate();
        // Some of these arrive before the window's own state has moved on (a hide is announced
        // before the window is unmapped): look again once the event has been handled.
        evaluateSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LiveWhileVisible::evaluateSoon()
{
    QMetaObject::invokeMethod(this, &LiveWhileVisible::evaluate, Qt::QueuedConnection);
}

bool LiveWhileVisible::windowSeen() const
{
    if (!window_ || !window_->isVisible() || window_->isMinimized() || !root_->isVisible())
        return false;
    return handle_ && handle_->isExposed() && handle_->visibility() != QWindow::Minimized &&
           handle_->visibility() != QWindow::Hidden;
}

bool LiveWhileVisible::sessionSeen() const
{
    // The weak pointer becomes null when the watch is destroyed, and then the window alone
    // decides.
    return !session_ || (session_->screensAwake() && session_->sessionActive());
}

void LiveWhileVisible::evaluate()
{
    const bool live = windowSeen() && sessionSeen();
    if (live == live_)
        return;
    // Stored before the tickers are told, because reconsider() reads it; the other way round they
    // would act on the old answer.
    live_ = live;
    // The search goes through all depths, so tickers under a nested probe are called too, but they
    // follow that nearer probe.
    for (AuraTicker *ticker : root_->findChildren<AuraTicker *>())
        ticker->reconsider();
    emit liveChanged(live_);
}

} // namespace ravlo::ui
