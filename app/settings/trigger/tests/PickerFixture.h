#pragma once

// What the trigger picker's tests share: X keycodes of the keys they press, Qt key events as an
// X server's would arrive, a readable form of triggers, and a state object on fakes whose
// hot keys are armed.

#include "base/Preferences.h"
#include "core/keys/HotkeyManager.h"
#include "core/keys/Trigger.h"
#include "core/state/AppState.h"
#include "core/state/tests/FakeComponents.h"

#include <ui/testing/UiTest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace ravlo::settings::testing {

// A key as the X server numbers it (evdev + 8), with the Qt key and text of its events.
struct XKey {
    unsigned int keycode;
    Qt::Key key;
    const char *text = "";
};

inline constexpr XKey kLeftCtrl{37, Qt::Key_Control};
inline constexpr XKey kRightCtrl{105, Qt::Key_Control};
inline constexpr XKey kLeftAlt{64, Qt::Key_Alt};
inline constexpr XKey kLeftShift{50, Qt::Key_Shift};
inline constexpr XKey kLeftSuper{133, Qt::Key_Super_L};
inline constexpr XKey kRightSuper{134, Qt::Key_Super_R};
inline constexpr XKey kCapsLock{66, Qt::Key_CapsLock};
inline constexpr XKey kNumLock{77, Qt::Key_NumLock};
inline constexpr XKey kEscape{9, Qt::Key_Escape, "\x1b"};
inline constexpr XKey kA{38, Qt::Key_A, "a"};
inline constexpr XKey kD{40, Qt::Key_D, "d"};
inline constexpr XKey kK{45, Qt::Key_K, "k"};
inline constexpr XKey kQ{24, Qt::Key_Q, "q"};
inline constexpr XKey kF5{71, Qt::Key_F5};

// A key event of `type` (KeyPress, KeyRelease or ShortcutOverride) as Qt's xcb platform makes
// it: the X keycode as the native scan code, the modifiers held.
inline QKeyEvent keyEvent(QEvent::Type type, const XKey &key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                          bool autoRepeat = false)
{
    return QKeyEvent(type, key.key, modifiers, key.keycode, 0, 0, QString::fromLatin1(key.text), autoRepeat);
}

// A trigger as the settings store it ("fn_hold", or the object of a custom trigger), so that two
// triggers of the same title still read apart.
inline std::string stored(const Trigger &trigger)
{
    const QJsonValue value = trigger.toJson();
    if (value.isString())
        return value.toString().toStdString();
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

// A state object on fakes, on the interface clock, with Accessibility trusted so that its hot
// keys arm; the preferences live in a temporary folder.
class StateFixture : public ui::testing::UiTest {
protected:
    // `keys` replaces the fake keys (then fakeKeys is null).
    void buildState(std::unique_ptr<Keys> keys = {})
    {
        preferences = std::make_unique<Preferences>(preferencesPath());
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        fakeKeys = fakes.keys;
        if (keys) {
            fakes.components.keys = std::move(keys);
            fakeKeys = nullptr;
        }
        fakes.components.permissions.accessibilityTrusted = [] { return true; };
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        state->syncHotkeys();
    }
    void TearDown() override
    {
        state.reset();
        UiTest::TearDown();
    }

    QString preferencesPath() const { return folder.filePath(QStringLiteral("config/preferences.json")); }

    // The trigger a fresh reader finds in the preferences file.
    std::string savedTrigger() const
    {
        const Preferences onDisk(preferencesPath());
        const QJsonValue trigger = onDisk.value(PreferenceKey::settings).toObject().value(QStringLiteral("trigger"));
        const std::optional<Trigger> read = Trigger::fromJson(trigger);
        return read ? stored(*read) : std::string("(none)");
    }

    void setTrigger(const Trigger &trigger)
    {
        Settings settings = state->settings();
        settings.trigger = trigger;
        state->setSettings(settings);
    }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    FakeKeys *fakeKeys = nullptr;
    std::unique_ptr<AppState> state;
};

} // namespace ravlo::settings::testing
