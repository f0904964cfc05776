#pragma once

#include <QObject>

class QWindow;

namespace ravlo {

// The skip-taskbar choice of one window, kept as the window's child so that it lives exactly as
// long as the window. The window manager drops the _NET_WM_STATE of a window it unmaps (EWMH
// says it must), so the choice is written again on every show:
//   - before the map, into _NET_WM_STATE of the unmapped window, which the window manager reads
//     when it takes the window on; Qt's xcb platform merges its own states into what it finds
//     there and keeps the others;
//   - after the map, as a _NET_WM_STATE client message, for a window hidden and shown again
//     before the window manager has seen it unmapped: it then clears the property only after
//     the write above, and takes the window on without the state.
// Off Qt's xcb platform it does nothing. GUI thread only.
class SkipTaskbarKeeper final : public QObject {
    Q_OBJECT
public:
    // The keeper of `window`, made on first use.
    static SkipTaskbarKeeper &of(QWindow &window);

    // Keeps `skip` and, while the window is shown, asks the window manager for it.
    void setSkip(bool skip);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SkipTaskbarKeeper(QWindow &window);

    void writeBeforeMap();
    void askWindowManager();

    QWindow &window_;
    bool skip_ = false;
};

} // namespace ravlo
