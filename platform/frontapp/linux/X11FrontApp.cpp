#include "X11FrontApp.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QFileInfo>
#include <QMutexLocker>
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>

namespace ravlo {

X11FrontApp::X11FrontApp(QObject *parent) : FrontApp(parent)
{}

X11FrontApp::~X11FrontApp()
{
    delete notifier_;
    if (events_)
        xcb_disconnect(events_);
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11FrontApp::watchActivations()
{
    if (events_)
        return true;
    quint32 root = 0;
    xcb_connection_t *connection = openConnection(&root);
    if (!connection)
        return false;
    static const char kActive[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atomReply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kActive - 1, kActive), nullptr);
    eventsActiveAtom_ = atomReply ? atomReply->atom : 0;
    std::free(atomReply);
    // Only property changes of the root window: other clients' events on it stay theirs.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    events_ = connection;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &X11FrontApp::readEvents);
    return true;
}

void X11FrontApp::readEvents()
{
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(events_)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == eventsActiveAtom_)
            changed = true;
        std::free(event);
    }
    if (xcb_connection_has_error(events_))
        notifier_->setEnabled(false);
    if (changed)
        emit activeWindowChanged();
}

std::optional<FrontApplication> X11FrontApp::current()
{
    QMutexLocker lock(&mutex_);
    if (!ensureConnection())
        return std::nullopt;
    const QByteArray active = property(root_, activeWindowAtom_, XCB_ATOM_WINDOW);
    if (active.size() < 4)
        return std::nullopt;
    quint32 window = 0;
    std::memcpy(&window, active.constData(), sizeof window);
    if (window == 0)
        return std::nullopt;

    FrontApplication app;
    app.window = window;
    const QByteArray pid = property(window, pidAtom_, XCB_ATOM_CARDINAL);
    if (pid.size() >= 4) {
        quint32 value = 0;
        std::memcpy(&value, pid.constData(), sizeof value);
        app.pid = value;
    }
    // WM_CLASS: the instance name and the class name, each ending in a NUL.
    const QByteArray wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const QList<QByteArray> parts = wmClass.split('\0');
    const QString instance = parts.size() > 0 ? QString::fromLocal8Bit(parts.at(0)) : QString();
    app.name = parts.size() > 1 ? QString::fromLocal8Bit(parts.at(1)) : instance;

    const QString executable = app.pid ? executableOf(app.pid) : QString();
    if (!executable.isEmpty()) {
        const QFileInfo info(executable);
        app.identifier = info.fileName();
        app.folder = info.absolutePath();
    } else {
        app.identifier = instance;
    }
    if (app.identifier.isEmpty())
        return std::nullopt;
    return app;
}

QString X11FrontApp::executableOf(qint64 pid)
{
    QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // A program replaced since it started reads as "<path> (deleted)".
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(int(qstrlen(" (deleted)")));
    return target;
}

xcb_connection_t *X11FrontApp::openConnection(quint32 *root)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    *root = screens.data->root;
    return connection;
}

bool X11FrontApp::ensureConnection()
{
    if (connection_ && xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    if (connection_)
        return true;
    connection_ = openConnection(&root_);
    if (!connection_)
        return false;
    activeWindowAtom_ = atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = atom("_NET_WM_PID");
    return true;
}

quint32 X11FrontApp::atom(const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection_, 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const quint32 result = reply ? reply->atom : 0;
    std::free(reply);
    return result;
}

QByteArray X11FrontApp::property(quint32 window, quint32 name, quint32 type)
{
    if (name == 0)
        return {};
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 0, window, name, type, 0, 1024);
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection_, cookie, &error);
    QByteArray value;
    if (reply && reply->type == type) {
        const int length = xcb_get_property_value_length(reply);
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    std::free(error);
    return value;
}

} // namespace ravlo
