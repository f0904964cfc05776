// The trigger picker: its menu open for a preset trigger and for a custom one, recording with a
// refusal under the field, the full picker with the gesture below it, and the gesture picker
// for a modifier key and for a combination. The picker stands on a state object on fakes.
#include "Screens.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <core/state/tests/FakeComponents.h>
#include <settings/trigger/ShortcutMenuButton.h>
#include <settings/trigger/ShortcutModePicker.h>
#include <settings/trigger/ShortcutPicker.h>

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using ravlo::AppState;
using ravlo::KeyModifiers;
using ravlo::Modifier;
using ravlo::Trigger;
using ravlo::screens::Stage;
using ravlo::settings::ShortcutModePicker;
using ravlo::settings::ShortcutPicker;

// The state the pictures share: made after the application, kept for the run; its preferences
// and engine folders live in a temporary folder. No engine runs.
AppState &state()
{
    static auto *folder = new QTemporaryDir;
    static auto *preferences = new ravlo::Preferences(folder->filePath(QStringLiteral("preferences.json")));
    static auto *clock = new ravlo::ManualClock;
    static AppState *made = [] {
        ravlo::testing::FakeComponents fakes(*folder, preferences);
        return new AppState(*clock, ravlo::Telemetry::logOnly(), std::move(fakes.components));
    }();
    return *made;
}

void setTrigger(const Trigger &trigger)
{
    ravlo::Settings settings = state().settings();
    settings.trigger = trigger;
    state().setSettings(settings);
}

const Trigger kControlOptionK{Trigger::Keys{40, KeyModifiers{KeyModifiers::control, KeyModifiers::option}},
                              Trigger::Mode::toggle};

// The picker with its menu drawn open below it, as a click shows it.
class OpenMenu : public QWidget {
public:
    OpenMenu() : picker_(new ShortcutPicker(state(), false, false, this))
    {
        picker_->adjustSize();
        QMenu *menu = picker_->menuButton()->menu();
        menu->ensurePolished();
        menu->adjustSize();
        menu_ = menu->grab();
        resize(std::max(picker_->width(), menu_.width()), picker_->height() + 4 + menu_.height());
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, picker_->height() + 4, menu_); }

private:
    ShortcutPicker *picker_;
    QPixmap menu_;
};

std::unique_ptr<QWidget> openMenu(const Trigger &trigger)
{
    setTrigger(trigger);
    return std::make_unique<OpenMenu>();
}

// A compact picker recording, after the user pressed a plain letter.
std::unique_ptr<QWidget> recordingWithProblem(Stage &stage)
{
    setTrigger(Trigger::fnHold);
    auto picker = std::make_unique<ShortcutPicker>(state(), true, false);
    picker->startRecording();
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, QStringLiteral("a"));
    picker->recorder().handle(letter);
    stage.advance(1);
    picker->adjustSize();
    return picker;
}

std::unique_ptr<QWidget> fullPicker(const Trigger &trigger, Stage &stage)
{
    setTrigger(trigger);
    auto picker = std::make_unique<ShortcutPicker>(state(), false, true);
    stage.advance(1);
    picker->adjustSize();
    return picker;
}

std::unique_ptr<QWidget> modePicker(const Trigger &trigger)
{
    setTrigger(trigger);
    auto picker = std::make_unique<ShortcutModePicker>(state());
    picker->adjustSize();
    return picker;
}

} // namespace

RAVLO_SCREENS(triggerScreens)
{
    book.add(QStringLiteral("trigger-menu"), QStringLiteral("preset"),
             [](Stage &) { return openMenu(Trigger::fnHold); });
    book.add(QStringLiteral("trigger-menu"), QStringLiteral("custom"),
             [](Stage &) { return openMenu(kControlOptionK); });
    book.add(QStringLiteral("trigger-picker"), QStringLiteral("recording-problem"),
             [](Stage &stage) { return recordingWithProblem(stage); });
    book.add(QStringLiteral("trigger-picker"), QStringLiteral("with-gesture"),
             [](Stage &stage) { return fullPicker(Trigger::rightOptionHold, stage); });
    book.add(QStringLiteral("trigger-mode"), QStringLiteral("modifier"), [](Stage &) {
        return modePicker(Trigger{Modifier::fn, Trigger::Mode::doubleTap});
    });
    book.add(QStringLiteral("trigger-mode"), QStringLiteral("combination"),
             [](Stage &) { return modePicker(kControlOptionK); });
}
