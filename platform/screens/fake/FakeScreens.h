#pragma once

#include "../Screens.h"

#include <QHash>
#include <QMutex>

namespace ravlo {

// Scripted screens for tests: any number of displays, a pointer the test puts anywhere, and
// the window server's answer per window. screens() and pointer() answer what was set;
// windowServerDraws() answers what was scripted for the window (false for window 0, true for
// a window nobody scripted, as the X11 backend without a display). Setting the screens emits
// screensChanged() when the list changes. Scripting belongs to the GUI thread;
// windowServerDraws() is safe from any thread.
class FakeScreens final : public Screens {
    Q_OBJECT
public:
    using Screens::Screens;

    // Replaces the displays. A screen given without an id gets displayIdOf(name).
    void setScreens(QList<DisplayScreen> screens);
    // A display named `name` covering `geometry`, its available area `available` (the whole
    // screen when empty).
    static DisplayScreen screen(const QString &name, QRect geometry, QRect available = {});
    void setPointer(QPoint pointer);
    void setDraws(quint64 window, bool draws);
    // How often windowServerDraws() was asked.
    int drawsAsked() const;

    QList<DisplayScreen> screens() const override;
    QPoint pointer() const override;
    bool windowServerDraws(quint64 window, std::chrono::milliseconds timeout = kDrawsTimeout) override;

private:
    QList<DisplayScreen> screens_;
    QPoint pointer_;
    mutable QMutex mutex_;
    QHash<quint64, bool> draws_;
    int drawsAsked_ = 0;
};

} // namespace ravlo
