// The alert of a copy outside its install folder: its texts and its one button, its colours in
// day and night, and what present() hands back once the user has quit it.

#include "main/InstallLocationAlert.h"

#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

class InstallLocationAlertTest : public ui::testing::UiTest {};

TEST_F(InstallLocationAlertTest, SaysWhatToDoAndOffersQuit)
{
    const std::unique_ptr<QMessageBox> box = InstallLocationAlert::make();
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Move RAVLO to its install folder"));
    EXPECT_EQ(box->text(), QStringLiteral("Move RAVLO to its install folder"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto *heading = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("RAVLO needs to stay where it is installed, so that starting at login keeps working. Run "
                             "from removable media or a temporary folder, it is gone the next time you open it.\n\n"
                             "Install RAVLO with its package, then open it from there."));
    const QList<QAbstractButton *> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Quit"));
    EXPECT_EQ(box->defaultButton(), buttons[0]);
    EXPECT_EQ(box->escapeButton(), buttons[0]);
}

TEST_F(InstallLocationAlertTest, TakesTheInterfaceColours)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ui::ThemeMode::setSystemDark(dark);
        const std::unique_ptr<QMessageBox> box = InstallLocationAlert::make();
        const QPalette palette = box->palette();
        EXPECT_EQ(palette.color(QPalette::Window), ui::Palette::surface.resolve(dark));
        EXPECT_EQ(palette.color(QPalette::WindowText), ui::Palette::ink.resolve(dark));
        EXPECT_EQ(palette.color(QPalette::Button), ui::Palette::well.resolve(dark));
        EXPECT_EQ(palette.color(QPalette::ButtonText), ui::Palette::ink.resolve(dark));
    }
    ui::ThemeMode::setSystemDark(false);
}

// present() waits in the alert until "Quit" is pressed; this test program runs in no mounted
// image, so the reason is the wrong location.
TEST_F(InstallLocationAlertTest, PresentWaitsForQuitAndGivesTheReason)
{
    bool pressed = false;
    // Runs inside the alert's own event loop, once the alert is shown.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isVisible());
            box->buttons().at(0)->click();
            pressed = true;
        },
        Qt::QueuedConnection);
    EXPECT_EQ(InstallLocationAlert::present(), QStringLiteral("wrong_location"));
    EXPECT_TRUE(pressed);
}

} // namespace
} // namespace ravlo
