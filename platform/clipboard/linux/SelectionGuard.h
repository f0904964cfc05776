#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>

struct xcb_connection_t;

namespace ravlo {

// Keeps one X selection owned by this process from every program but the one in front. While
// armed, a request for the selection reaches Qt (which answers it) only when the window that
// the request names as its requestor belongs to the X client whose window has the input focus
// at that moment; any other request is refused as the ICCCM says, with a SelectionNotify
// without a property, before Qt sees it, so that it gets no data, not even the list of targets.
// With the focus on no window (None, PointerRoot) every request is refused.
//
// A window belongs to the client whose resource-id base its id carries (the id with the
// server's resource-id mask cleared), which is how the X server hands out ids. The protocol does
// not say which client sent a request, so a client that names a window of the focused client as
// its requestor passes for that client.
//
// GUI thread only: it filters the events of Qt's own X connection, asking the server for the
// focus (one round trip) for each request while armed. Needs the QGuiApplication on the xcb
// platform; without it isAvailable() is false and nothing is filtered.
class SelectionGuard final : public QAbstractNativeEventFilter {
public:
    // Guards the primary selection when `primary`, else the clipboard (CLIPBOARD).
    explicit SelectionGuard(bool primary);

    bool isAvailable() const { return connection_ != nullptr; }
    // Refuses the requests of other clients from now on, until disarm().
    void arm() { armed_ = isAvailable(); }
    void disarm() { armed_ = false; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    bool belongsToFocusedClient(quint32 requestor) const;

    xcb_connection_t *connection_ = nullptr;
    quint32 selection_ = 0;  // the selection's atom
    quint32 clientBits_ = 0; // the bits of a resource id that name its client
    bool armed_ = false;
};

} // namespace ravlo
