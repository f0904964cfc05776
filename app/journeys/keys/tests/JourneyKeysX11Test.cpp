// The journey's keys on the X display (Xvfb under scripts/test): pressed through press() and
// posted by the desktop poster, they reach the keys layer's watch as the user's keys, not as
// keys this application typed, and the hot-key manager starts and stops dictations on them.
// The manager's gestures run on a manual clock; the poster's pauses are recorded, not slept.

#include "journeys/keys/DesktopKeyPoster.h"
#include "journeys/keys/KeyPresses.h"

#include "core/keys/HotkeyManager.h"
#include "core/keys/Trigger.h"

#include "clock/fake/ManualClock.h"
#include "keys/KeyEvent.h"
#include "keys/linux/X11Keys.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::journeys {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s; // for the X server on a busy machine

// Posts through the desktop poster; records the pauses instead of sleeping.
class DesktopKeysWithoutPauses final : public KeyPoster {
public:
    void postModifier(Modifier modifier, bool down) override { desktop_.postModifier(modifier, down); }
    void postKey(quint16 code, bool down) override { desktop_.postKey(code, down); }
    void block(std::chrono::milliseconds duration) override { pauses.append(QString::number(duration.count())); }

    QStringList pauses;

private:
    DesktopKeyPoster desktop_;
};

// A watched event as "flags 62 0x842000 user" (a modifier key and the flags held after it) or
// "down 2 0xc0021 user" (another key and the flags held with it); "ours" for this
// application's own keys.
QString describe(const ravlo::KeyEvent &event)
{
    QString kind;
    switch (event.kind) {
    case ravlo::KeyEvent::Kind::flagsChanged:
        kind = QStringLiteral("flags");
        break;
    case ravlo::KeyEvent::Kind::keyDown:
        kind = QStringLiteral("down");
        break;
    case ravlo::KeyEvent::Kind::keyUp:
        kind = QStringLiteral("up");
        break;
    case ravlo::KeyEvent::Kind::leftMouseDown:
        kind = QStringLiteral("click");
        break;
    }
    return QStringLiteral("%1 %2 0x%3 %4")
        .arg(kind)
        .arg(event.keyCode)
        .arg(event.flags, 0, 16)
        .arg(event.isOurs ? QStringLiteral("ours") : QStringLiteral("user"));
}

class JourneyKeysX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        testApplication();
        keys_ = std::make_unique<X11Keys>();
        QObject::connect(keys_.get(), &Keys::keyEvent, keys_.get(),
                         [this](const ravlo::KeyEvent &event) { watched_.append(describe(event)); });
        manager_ = std::make_unique<HotkeyManager>(*keys_, clock_);
        QObject::connect(manager_.get(), &HotkeyManager::dictationStart,
                         [this] { actions_ << QStringLiteral("start"); });
        QObject::connect(manager_.get(), &HotkeyManager::dictationStop, [this] { actions_ << QStringLiteral("stop"); });
        QObject::connect(manager_.get(), &HotkeyManager::dictationCancel,
                         [this] { actions_ << QStringLiteral("cancel"); });
    }
    void TearDown() override
    {
        manager_.reset();
        keys_.reset();
    }

    void arm(const Trigger &trigger)
    {
        manager_->setTrigger(trigger);
        manager_->start();
        ASSERT_TRUE(manager_->isArmed());
        ASSERT_EQ(manager_->registrationProblem().toStdString(), "");
    }

    // Presses or releases `trigger` through the journey's keys and waits until the watch has
    // seen `events` and the manager has done `actions` (all of them since the start).
    void pressAndExpect(const Trigger &trigger, bool down, const QStringList &events, const QStringList &actions)
    {
        watched_.clear();
        press(poster_, trigger, down);
        waitUntil([&] { return watched_.size() >= events.size() && actions_.size() >= actions.size(); }, kPatience);
        EXPECT_EQ(watched_.join(u", ").toStdString(), events.join(u", ").toStdString());
        EXPECT_EQ(actions_.join(u' ').toStdString(), actions.join(u' ').toStdString());
    }

    ManualClock clock_;
    std::unique_ptr<X11Keys> keys_;
    std::unique_ptr<HotkeyManager> manager_;
    DesktopKeysWithoutPauses poster_;
    QStringList watched_;
    QStringList actions_;
};

// fn is right Ctrl on this desktop: the watch sees right Control (62) with the fn flag, as the
// user's key, and the hold trigger starts a dictation on its press and stops it on its release.
TEST_F(JourneyKeysX11Test, AHoldTriggerPressedByTheJourneyDictates)
{
    arm(Trigger::fnHold);
    pressAndExpect(Trigger::fnHold, true, {"flags 62 0x842000 user"}, {"start"});
    clock_.advance(1s);
    pressAndExpect(Trigger::fnHold, false, {"flags 62 0x0 user"}, {"start", "stop"});
    EXPECT_EQ(poster_.pauses.join(u' ').toStdString(), "8 8");
}

// A combination's modifiers are real modifier keys around its key: the watch sees left Ctrl and
// left Alt go down, the key with their flags, and the modifiers come up; the desktop's hot key
// toggles a dictation on each click.
TEST_F(JourneyKeysX11Test, AToggleTriggerClickedByTheJourneyDictates)
{
    arm(Trigger::controlOptionD);
    const QStringList click = {"flags 59 0x40001 user", "flags 58 0xc0021 user", "down 2 0xc0021 user",
                               "up 2 0xc0021 user",     "flags 58 0x40001 user", "flags 59 0x0 user"};
    pressAndExpect(Trigger::controlOptionD, true, click, {"start"});
    clock_.advance(2s);
    pressAndExpect(Trigger::controlOptionD, false, click, {"start", "stop"});
}

} // namespace
} // namespace ravlo::journeys
