// The General settings page at the width of the main window's page column, and its reset alert.
// The trigger's two controls are stand-ins (a menu and a segmented picker): the main window gives
// the page the real pickers. The updater is a scripted one, its daily check on, at version 1.4.2.
#include "Screens.h"

#include "base/tests/ScriptedUpdateChecks.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <launcher/fake/FakeLauncher.h>
#include <settings/kit/SettingsAction.h>
#include <settings/panes/general/GeneralSettings.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/controls/PillMenu.h>
#include <ui/widgets/controls/PillPicker.h>

#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>

namespace {

using ravlo::screens::Stage;
using ravlo::settings::GeneralSettings;

// The page column of the main window at its smallest: 980 less the sidebar's 244, less 44 on
// each side; the page spans its cards' shadow room beyond it.
constexpr int kColumnWidth = 980 - 244 - 2 * 44;

QWidget *triggerStandIn(QWidget *parent)
{
    auto *menu =
        new ravlo::ui::PillMenu({{QStringLiteral("right Ctrl"), 0}, {QStringLiteral("right Super"), 1}}, parent);
    menu->setSelection(0);
    return menu;
}

QWidget *gestureStandIn(QWidget *parent)
{
    auto *picker = new ravlo::ui::PillPicker({{QStringLiteral("Hold"), 0}, {QStringLiteral("Double-tap"), 1}},
                                             QStringLiteral("Gesture"), parent);
    picker->setSelection(0);
    return picker;
}

// The page over a state on fakes of its own; the state outlives the page.
class GeneralShot : public QWidget {
public:
    explicit GeneralShot(Stage &stage)
        : preferences_(std::make_unique<ravlo::Preferences>(folder_.filePath("config/preferences.json")))
    {
        updates_.shownVersion = QStringLiteral("1.4.2");
        ravlo::testing::FakeComponents fakes(folder_, preferences_.get());
        state_ =
            std::make_unique<ravlo::AppState>(stage.clock(), ravlo::Telemetry::logOnly(), std::move(fakes.components));
        page_ = new GeneralSettings(*state_, launcher_, ravlo::Telemetry::logOnly(), {}, triggerStandIn, gestureStandIn,
                                    QJsonObject{{"RAVLOSupportAddress", "support@example.org"}}, &updates_, this);
        const QMargins shadow = ravlo::ui::Card::shadowMargins();
        const int width = kColumnWidth + shadow.left() + shadow.right();
        page_->resize(width, page_->heightForWidth(width));
        resize(page_->size());
    }

    ~GeneralShot() override { delete page_; }

    GeneralSettings &page() { return *page_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<ravlo::Preferences> preferences_;
    std::unique_ptr<ravlo::AppState> state_;
    ravlo::FakeLauncher launcher_;
    ravlo::testing::ScriptedUpdateChecks updates_;
    GeneralSettings *page_ = nullptr;
};

std::unique_ptr<QWidget> page(Stage &stage)
{
    auto shot = std::make_unique<GeneralShot>(stage);
    stage.advance(1.0);
    return shot;
}

// The alert the Reset row raises, taken into the shot as a plain child so that it is drawn
// without the page under it, on its own window background (the desktop's palette, in both looks:
// the alert is the desktop's dialog, not one of our views).
std::unique_ptr<QWidget> resetAlert(Stage &stage)
{
    auto shot = std::make_unique<GeneralShot>(stage);
    auto *reset =
        qobject_cast<ravlo::settings::SettingsAction *>(shot->page().row(QStringLiteral("Reset all settings")));
    reset->button()->click();
    QMessageBox *alert = shot->page().resetAlert();
    stage.advance(0.5);
    const QSize size = alert->size(); // as the dialog sized its window for the screen
    shot->page().hide();
    alert->setParent(shot.get(), Qt::Widget);
    alert->setAutoFillBackground(true);
    alert->setGeometry(QRect(QPoint(), size));
    alert->show();
    shot->resize(size);
    stage.advance(0.5);
    return shot;
}

} // namespace

RAVLO_SCREENS(generalScreens)
{
    book.add(QStringLiteral("general"), QStringLiteral("page"), page);
    // One look: the alert is drawn in the desktop's palette either way; and in the metrics of the
    // platform's theme, so it is not compared across platforms.
    ravlo::screens::Shot alert{QStringLiteral("general"), QStringLiteral("reset-alert"), resetAlert, false};
    alert.platformNeutral = false;
    book.add(std::move(alert));
}
