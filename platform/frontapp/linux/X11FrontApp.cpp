/*
 * Answers questions about the active window and a process's windows by reading X11 properties, and
 * reports when the active window changes. The queries share connection_, its root window and its
 * atoms, so each takes mutex_ and then calls ensureConnection() before touching them. current(),
 * windowTitleOf() and activateWindowOf() read through property(), which waits without a time
 * limit, while activeWindowFrame() reads its answers through xcbwait::replyBy() with one deadline.
 * The watch is separate: watchActivations() opens events_, a socket notifier calls readEvents(),
 * and that emits the signal without the mutex.
 */
#include "X11FrontApp.h"

#include "XcbWait.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QFileInfo>
#include <QMutexLocker>
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace ravlo {

X11FrontApp::X11FrontApp(QObject *parent) : FrontApp(parent)
{}

X11FrontApp::~X11FrontApp()
{
    // The notifier goes first because it watches the socket that xcb_disconnect() closes.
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
    // Set only once the connection is ready, since a non-null events_ makes later calls return at
    // once; after a failed connection a new call tries again.
    events_ = connection;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &X11FrontApp::readEvents);
    return true;
}

void X11FrontApp::readEvents()
{
    bool changed = false;
    // Drains the queue, because one wake-up of the notifier may stand for several events: three
    // switches read together give one signal.
    while (xcb_generic_event_t *event = xcb_poll_for_event(events_)) {
        // The top bit only marks events sent by a client with SendEvent, so it is masked off
        // before the type is compared.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == eventsActiveAtom_)
            changed = true;
        std::free(event);
    }
    // A broken connection's socket stays readable, and the notifier would fire without end.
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
    // "code", NUL, "Code", NUL splits into "code", "Code" and an empty rest; a missing WM_CLASS
    // gives one empty part, hence an empty instance and name.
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

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// The CARDINAL or WINDOW values of a property asked with `sequence`, at most `count` of them;
// empty when the window lacks the property or no answer came by `deadline`.
std::vector<quint32> values(xcb_connection_t *connection, unsigned int sequence, quint32 type, Deadline deadline)
{
    auto *reply = static_cast<xcb_get_property_reply_t *>(xcbwait::replyBy(connection, sequence, deadline));
    std::vector<quint32> result;
    if (reply && reply->type == type && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        result.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return result;
}

} // namespace

std::optional<ActiveWindowFrame> X11FrontApp::activeWindowFrame(std::chrono::milliseconds timeout)
{
    // Fixed once, so the answers share one allowance: with 150 ms given and 100 spent on the
    // active window, 50 remain for the rest.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    QMutexLocker lock(&mutex_);
    if (!ensureConnection() || activeWindowAtom_ == 0)
        return std::nullopt;
    const std::vector<quint32> active =
        values(connection_, xcb_get_property(connection_, 0, root_, activeWindowAtom_, XCB_ATOM_WINDOW, 0, 1).sequence,
               XCB_ATOM_WINDOW, deadline);
    if (active.empty() || active.front() == 0)
        return std::nullopt;
    const xcb_window_t window = active.front();

    // All four questions at once, then their answers, each by the same deadline.
    const unsigned int geometryAsked = xcb_get_geometry(connection_, window).sequence;
    // The geometry's own x and y are relative to the parent, often a window manager's frame, so
    // the window's origin is translated to root coordinates instead.
    const unsigned int placeAsked = xcb_translate_coordinates(connection_, window, root_, 0, 0).sequence;
    const unsigned int extentsAsked =
        frameExtentsAtom_
            ? xcb_get_property(connection_, 0, window, frameExtentsAtom_, XCB_ATOM_CARDINAL, 0, 4).sequence
            : 0;
    const unsigned int pidAsked =
        pidAtom_ ? xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1).sequence : 0;

    // Every answer asked for is collected, even when an earlier one is null, so none is left
    // behind on the shared connection.
    auto *geometry = static_cast<xcb_get_geometry_reply_t *>(xcbwait::replyBy(connection_, geometryAsked, deadline));
    auto *place = static_cast<xcb_translate_coordinates_reply_t *>(xcbwait::replyBy(connection_, placeAsked, deadline));
    const std::vector<quint32> extents =
        extentsAsked ? values(connection_, extentsAsked, XCB_ATOM_CARDINAL, deadline) : std::vector<quint32>();
    const std::vector<quint32> pid =
        pidAsked ? values(connection_, pidAsked, XCB_ATOM_CARDINAL, deadline) : std::vector<quint32>();

    std::optional<ActiveWindowFrame> result;
    if (geometry && place) {
        // The translated point lies inside the border, so the border is added outward. At (100,
        // 80) with size 800x600, border 1 and extents 5, 5, 25, 5, the frame is (99, 79) 802x602,
        // then (94, 54) 812x632.
        const int border = geometry->border_width;
        QRect frame(place->dst_x - border, place->dst_y - border, geometry->width + 2 * border,
                    geometry->height + 2 * border);
        if (extents.size() == 4) // left, right, top, bottom
            frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        result = ActiveWindowFrame{window, pid.empty() ? 0 : qint64(pid.front()), frame};
    }
    std::free(geometry);
    std::free(place);
    return result;
}

// Scans the client list from its end and asks each window for its _NET_WM_PID, a round trip
// apiece, until one matches. A window that closed meanwhile reads as empty and is passed over. The
// caller must have a connection as well as the lock.
quint32 X11FrontApp::topWindowOf(qint64 pid)
{
    if (pid <= 0)
        return 0;
    QByteArray list = property(root_, clientListStackingAtom_, XCB_ATOM_WINDOW);
    if (list.size() < 4)
        list = property(root_, clientListAtom_, XCB_ATOM_WINDOW);
    std::vector<quint32> windows(std::size_t(list.size()) / 4);
    std::memcpy(windows.data(), list.constData(), windows.size() * 4);
    // Both lists run from the bottom (or first mapped) to the top (or last mapped).
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const QByteArray owner = property(*it, pidAtom_, XCB_ATOM_CARDINAL, 1);
        quint32 value = 0;
        if (owner.size() >= 4)
            std::memcpy(&value, owner.constData(), sizeof value);
        if (owner.size() >= 4 && qint64(value) == pid)
            return *it;
    }
    return 0;
}

std::optional<QString> X11FrontApp::windowTitleOf(qint64 pid)
{
    QMutexLocker lock(&mutex_);
    if (!ensureConnection())
        return std::nullopt;
    const quint32 window = topWindowOf(pid);
    // A zero utf8Atom_ would mean any type to the server, so the title is asked for only with both
    // atoms known.
    if (window == 0 || nameAtom_ == 0 || utf8Atom_ == 0)
        return std::nullopt;
    // A title of up to 256 KiB: a page's text may travel in it.
    const QByteArray title = property(window, nameAtom_, utf8Atom_, 65536);
    if (title.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(title);
}

bool X11FrontApp::activateWindowOf(qint64 pid)
{
    QMutexLocker lock(&mutex_);
    if (!ensureConnection() || activeWindowAtom_ == 0)
        return false;
    const quint32 window = topWindowOf(pid);
    if (window == 0)
        return false;
    // A request from a pager (source 2), which window managers honour without the focus-stealing
    // rules they apply to applications.
    xcb_client_message_event_t event;
    // xcb_send_event() copies 32 bytes from the pointer, so the fields not set below must be zero
    // rather than stack content.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = activeWindowAtom_;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    return xcb_flush(connection_) > 0;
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
    // xcb_connect() returns an object even when it fails, and that too must be released with
    // xcb_disconnect().
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the default screen: a DISPLAY of ":0.1" gives 1, so one step. rem at 0 means the
    // list ended before it.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    *root = screens.data->root;
    return connection;
}

// Called with mutex_ held, before any use of connection_. A connection that broke is noticed at
// the next call, which replaces it and asks for the atoms again, as their numbers belong to one
// run of the server.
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
    frameExtentsAtom_ = atom("_NET_FRAME_EXTENTS");
    clientListAtom_ = atom("_NET_CLIENT_LIST");
    clientListStackingAtom_ = atom("_NET_CLIENT_LIST_STACKING");
    nameAtom_ = atom("_NET_WM_NAME");
    utf8Atom_ = atom("UTF8_STRING");
    return true;
}

// Interns with only_if_exists 0, so the atom is created if no client has named it yet; 0 is left
// to mean a failed request, and property() answers empty for it.
quint32 X11FrontApp::atom(const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection_, 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const quint32 result = reply ? reply->atom : 0;
    std::free(reply);
    return result;
}

QByteArray X11FrontApp::property(quint32 window, quint32 name, quint32 type, quint32 units)
{
    if (name == 0)
        return {};
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 0, window, name, type, 0, units);
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection_, cookie, &error);
    QByteArray value;
    // A missing property has type 0, and one of another type comes back with its actual type and
    // no data, so both end as empty. So does a window that is gone, whose error leaves no reply.
    if (reply && reply->type == type) {
        const int length = xcb_get_property_value_length(reply);
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    std::free(error);
    return value;
}

} // namespace ravlo
