#pragma once

#include "XConnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <thread>

namespace ravlo {

// One raw input event of the whole desktop, as XInput 2 reports it (before any grab or focus
// decides who gets it).
struct RawKeyEvent {
    enum class Type : quint8 { keyPress, keyRelease, buttonPress };

    Type type = Type::keyPress;
    quint32 detail = 0;    // X keycode (8-255) of a key, or the number of a button (1 = left)
    int sourceDevice = 0;  // XInput 2 id of the slave device that produced the event
    bool isRepeat = false; // a key press the server marked as auto-repeat (XIKeyRepeat)
};

// A listen-only watch of every key press and release and every button press on the display,
// through XInput 2 raw events selected on the root window for all master devices.
//
// The watch has an X connection of its own, read by a thread of its own that sleeps in poll()
// on that connection and on a wake-up pipe; stop() writes to the pipe, so the thread ends at
// once. Events are handed to the thread that owns this object (the GUI thread) through queued
// invocations, in the order the server produced them, and emitted there as rawEvent. start()
// and stop() are called on the owning thread.
class RawKeyWatcher final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RawKeyWatcher() override;

    // Connects to the display `displayName` (empty: $DISPLAY), selects the raw events and
    // starts the thread. None on success (also when already running), else why it cannot watch:
    // no display, or no XInput 2.2 on it.
    std::optional<QString> start(const QByteArray &displayName);
    // Ends the thread and closes the connection. Events read but not yet emitted are dropped,
    // so no event reaches rawEvent after stop() returns.
    void stop();
    bool isRunning() const { return thread_.joinable(); }

signals:
    void rawEvent(const ravlo::RawKeyEvent &event);

private:
    std::optional<QString> selectRawEvents();
    bool openWakePipe();
    void closeWakePipe();
    void run();               // the watch thread
    void readPendingEvents(); // the watch thread
    void deliver(const RawKeyEvent &event);

    XConnection connection_;
    int xinputOpcode_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
};

} // namespace ravlo
