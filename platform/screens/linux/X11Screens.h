#pragma once

#include "../Screens.h"

#include <QMutex>

class QScreen;
struct xcb_connection_t;

namespace ravlo {

// The screens of the Qt application (QGuiApplication::screens(), QCursor::pos()), and the
// window server's view of a window over an XCB connection of its own (opened at first use,
// again after the display went away), so that no other thread's requests are waited behind.
// A QGuiApplication must exist before the object is made.
class X11Screens final : public Screens {
    Q_OBJECT
public:
    explicit X11Screens(QObject *parent = nullptr);
    ~X11Screens() override;

    QList<DisplayScreen> screens() const override;
    QPoint pointer() const override;
    bool windowServerDraws(quint64 window, std::chrono::milliseconds timeout = kDrawsTimeout) override;

    static DisplayScreen describe(const QScreen *screen);

private:
    void watch(QScreen *screen);
    bool ensureConnection();

    QMutex mutex_;
    xcb_connection_t *connection_ = nullptr;
    quint32 opacityAtom_ = 0;
};

} // namespace ravlo
