#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {

// One display as the window system shows it. Rectangles are global, in Qt's device-independent
// pixels with the origin at the top left of the virtual desktop and y growing downward.
struct DisplayScreen {
    QString name;              // the output's name ("HDMI-1", "eDP-1"); may be empty
    QRect geometry;            // the whole screen
    QRect available;           // the part not taken by panels and docks
    std::optional<quint32> id; // Screens::displayIdOf(name); none for an unnamed screen

    friend bool operator==(const DisplayScreen &, const DisplayScreen &) = default;
};

// The displays, the pointer, and whether the window server really shows a window.
//
// screens(), pointer() and the signal belong to the GUI thread; windowServerDraws() is safe
// from any thread and bounded (it runs its own connection to the display, waits at most
// `timeout` for the answers, and answers true when it cannot tell).
class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // How long windowServerDraws() waits for the window server unless told otherwise.
    static constexpr std::chrono::milliseconds kDrawsTimeout{150};

    // The displays in the window system's order: the primary screen first, then the others.
    // Empty when there is none.
    virtual QList<DisplayScreen> screens() const = 0;
    // The pointer's position in global coordinates.
    virtual QPoint pointer() const = 0;

    // Whether the window server draws the native window `window` (an X11 window id, as
    // QWidget::winId() gives): it is mapped and viewable (its map state is IsViewable) and its
    // _NET_WM_WINDOW_OPACITY, when set, is above 0.99 (a window without the property is
    // opaque). False for window 0, for a window the server does not know, and for one that is
    // unmapped or nearly transparent. True when the window system cannot tell: without a
    // connection to an X display, on a Qt platform other than xcb, or when no answer came
    // within `timeout`, so that no check fails because the question could not be asked.
    virtual bool windowServerDraws(quint64 window, std::chrono::milliseconds timeout = kDrawsTimeout) = 0;

    // A stable 32-bit identifier of the display whose output is called `name`: the 32-bit
    // FNV-1a hash of the name's UTF-8 bytes, the same in every run and on every machine. None
    // for an empty name.
    static std::optional<quint32> displayIdOf(const QString &name);

signals:
    // A screen was added or removed, or a screen's geometry or available geometry changed.
    void screensChanged();
};

// The screens backend of this process: Qt's screens with X11, or the scripted fake when
// RAVLO_SCREENS_BACKEND=fake.
std::unique_ptr<Screens> createScreens(QObject *parent = nullptr);

} // namespace ravlo
