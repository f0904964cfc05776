/*
 * Applies one window's taskbar choice again each time the window is shown. setSkip() stores the
 * choice, and the event filter answers a show with a property write at once and a client message
 * queued for later. Both read the stored choice when they run, so a change made in between is the
 * one sent.
 */
#include "SkipTaskbarKeeper.h"

#include "Ewmh.h"

#include <QEvent>
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>

namespace ravlo {

SkipTaskbarKeeper &SkipTaskbarKeeper::of(QWindow &window)
{
    // Looked up by type among the window's direct children, so a second call finds the same keeper
    // and its stored choice.
    if (auto *kept = window.findChild<SkipTaskbarKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return *kept;
    return *new SkipTaskbarKeeper(window);
}

SkipTaskbarKeeper::SkipTaskbarKeeper(QWindow &window) : QObject(&window), window_(window)
{
    window.installEventFilter(this);
}

void SkipTaskbarKeeper::setSkip(bool skip)
{
    skip_ = skip;
    // A hidden window needs no message, because the next show writes the stored choice.
    if (window_.isVisible() && window_.handle())
        askWindowManager();
}

bool SkipTaskbarKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // QWindow sends itself the show event after it has made its native window and before it
    // maps it.
    if (watched == &window_ && event->type() == QEvent::Show && !event->spontaneous() && window_.handle()) {
        writeBeforeMap();
        // Queued behind the map request, so that the window manager has taken the window on
        // when it reads the message.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The window may have been hidden again by the time this runs. If the keeper is
                // deleted first, Qt drops the queued call, as the keeper is its context object.
                if (window_.isVisible())
                    askWindowManager();
            },
            Qt::QueuedConnection);
    }
    // The show event is only observed and goes on to the window.
    return false;
}

void SkipTaskbarKeeper::writeBeforeMap()
{
    xcb_connection_t *c = ewmh::qtConnection();
    if (!c)
        return;
    const quint32 window = quint32(window_.winId());
    const quint32 state = ewmh::atom(c, ewmh::Atom::State);
    const quint32 skipTaskbar = ewmh::atom(c, ewmh::Atom::SkipTaskbar);
    const std::vector<quint32> found = ewmh::values(c, window, state, XCB_ATOM_ATOM);
    std::vector<quint32> wanted = found;
    // Removing the atom before adding it back keeps it from appearing twice, and the other states
    // stay in their order.
    wanted.erase(std::remove(wanted.begin(), wanted.end(), skipTaskbar), wanted.end());
    if (skip_)
        wanted.push_back(skipTaskbar);
    if (wanted != found)
        ewmh::setAtoms(c, window, state, wanted);
}

void SkipTaskbarKeeper::askWindowManager()
{
    xcb_connection_t *c = ewmh::qtConnection();
    if (!c)
        return;
    // The action numbers EWMH defines for a _NET_WM_STATE message.
    const quint32 remove = 0, add = 1;
    ewmh::askWindowManager(
        c, quint32(window_.winId()), ewmh::Atom::State,
        {skip_ ? add : remove, ewmh::atom(c, ewmh::Atom::SkipTaskbar), 0, ewmh::kFromApplication, 0});
}

} // namespace ravlo
