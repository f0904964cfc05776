#pragma once

#include <clock/fake/ManualClock.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// The screenshot tool's catalogue. Each file of tools/screens registers the views of one area with
// RAVLO_SCREENS; the tool draws every shot in day and in night to
// <out>/<view>-<state>-day.png and -night.png (or <view>-<state>.png for a shot with one look).
namespace ravlo::screens {

// What a shot is drawn with: the interface clock (a ManualClock, frozen unless the shot moves it)
// and pointer helpers that put a widget in its hovered or pressed state.
class Stage {
public:
    explicit Stage(ManualClock &clock) : clock_(clock) {}

    ManualClock &clock() { return clock_; }
    // Moves the interface clock, running the animations and timers that fall due.
    void advance(double seconds);
    // Sends the pointer into `widget` (at its centre, or at `local`), then lets the animations end.
    void hover(QWidget *widget);
    void hover(QWidget *widget, QPointF local);
    // Holds the left button down on `widget` (after hovering it), then lets the animations end.
    void press(QWidget *widget);

private:
    ManualClock &clock_;
};

struct Shot {
    QString view;
    QString state;
    // Makes the widget to draw (it is drawn at its own size, on the canvas colour, padded).
    std::function<std::unique_ptr<QWidget>(Stage &)> make;
    bool bothLooks = true; // drawn in day and night
    int padding = 16;      // canvas around the widget
    // The same pixels on every Qt platform. False for a shot of Qt's own stock widgets (a
    // QMessageBox), whose metrics follow the platform's theme: --same-as leaves it out.
    bool platformNeutral = true;
};

// Runs the event loop until `done` holds, for what a shot waits on from another thread or a
// stand-in engine. A busy machine may take long: the limit is generous, and a shot that still
// waits then says so on the standard error (its picture will show what was missing).
bool waitFor(const std::function<bool()> &done);

class Book {
public:
    void add(Shot shot) { shots_.push_back(std::move(shot)); }
    // A shot in both looks, padded 16.
    void add(QString view, QString state, std::function<std::unique_ptr<QWidget>(Stage &)> make)
    {
        add(Shot{std::move(view), std::move(state), std::move(make)});
    }
    const std::vector<Shot> &shots() const { return shots_; }

    using Chapter = void (*)(Book &);
    static bool enlist(Chapter chapter);
    static const std::vector<Chapter> &chapters();

private:
    std::vector<Shot> shots_;
};

} // namespace ravlo::screens

#define RAVLO_SCREENS(name)                                                                                            \
    static void name(::ravlo::screens::Book &);                                                                        \
    [[maybe_unused]] static const bool name##Enlisted = ::ravlo::screens::Book::enlist(&name);                         \
    static void name(::ravlo::screens::Book &book)
