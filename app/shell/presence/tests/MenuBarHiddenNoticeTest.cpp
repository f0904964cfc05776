/*
 * Drives a MenuBarHiddenNotice without a window around it and checks its texts, geometry, keys and
 * buttons. make() wires the two callbacks to counters in the fixture, so a test reads the counters
 * to see which action ran and how often. The geometry checks rely on make() having sized the
 * notice and activated its layout. The button texts are read from the buttons themselves, while
 * the other texts come from accessible names.
 */
#include <shell/presence/MenuBarHiddenNotice.h>
#include <shell/presence/MenuBarPresence.h>
#include <shell/presence/StrongSpanText.h>

#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/text/TextBlock.h>

#include <QKeyEvent>
#include <QLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ravlo::shell::MenuBarHiddenNotice;
using ravlo::shell::StrongSpanText;

class MenuBarHiddenNoticeTest : public ravlo::ui::testing::UiTest {
protected:
    // The callbacks capture the fixture, so a notice must not outlive its test; the tests hold it
    // in a local variable.
    std::unique_ptr<MenuBarHiddenNotice> make(const QString &hotkey)
    {
        auto notice = std::make_unique<MenuBarHiddenNotice>(
            hotkey, ravlo::shell::MenuBarPresence::advice(), [this] { ++shownInDock; }, [this] { ++dismissed; });
        notice->resize(notice->sizeHint());
        // The notice is never shown here, so the layout is run by hand to give the children their
        // geometry.
        notice->layout()->activate();
        return notice;
    }

    // sendEvent() delivers the key before it returns, so the counters can be read straight after.
    // A key that the target ignores goes on to its parent, which is how one sent to a button can
    // reach the notice.
    static void press(QWidget &target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&target, &event);
    }

    // The texts of the notice from top to bottom.
    static QStringList texts(const MenuBarHiddenNotice &notice)
    {
        QList<QWidget *> blocks;
        for (QWidget *child : notice.findChildren<QWidget *>())
            if (qobject_cast<ravlo::ui::TextBlock *>(child) || qobject_cast<StrongSpanText *>(child))
                blocks << child;
        // findChildren() promises no order from top to bottom, so the blocks are sorted by y. They
        // are direct children of the notice, so their y values share one origin.
        std::sort(blocks.begin(), blocks.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        QStringList list;
        for (QWidget *block : blocks)
            list << block->accessibleName();
        return list;
    }

    int shownInDock = 0;
    int dismissed = 0;
};

TEST_F(MenuBarHiddenNoticeTest, SaysThatRavloRunsHowToStartAndHowToSeeTheIcon)
{
    const auto notice = make(QStringLiteral("Hold right Ctrl"));
    EXPECT_EQ(texts(*notice), (QStringList{
                                  QStringLiteral("RAVLO is running"),
                                  QStringLiteral("Dictation works as usual. Hold right Ctrl to start."),
                                  QStringLiteral("Your desktop shows no system tray, so RAVLO's icon cannot be seen."),
                                  QStringLiteral("To see it, turn on your desktop's system tray (on GNOME, its "
                                                 "AppIndicator extension)."),
                                  QStringLiteral("Put RAVLO in the taskbar as well, and it is always one click away."),
                              }));
    EXPECT_EQ(notice->okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(notice->showInDockButton()->text(), QStringLiteral("Show in taskbar"));
}

TEST_F(MenuBarHiddenNoticeTest, IsFourHundredWideAndTallEnoughForEveryLine)
{
    const auto notice = make(QStringLiteral("Hold right Ctrl"));
    EXPECT_EQ(notice->width(), 400);
    QWidget *previous = nullptr;
    for (QWidget *child : notice->findChildren<QWidget *>()) {
        // Only children whose height follows their width can lose lines when squeezed.
        if (!child->hasHeightForWidth())
            continue;
        SCOPED_TRACE(child->accessibleName().toStdString());
        EXPECT_GE(child->height(), child->heightForWidth(child->width())); // no line squeezed out
        EXPECT_LE(child->geometry().right(), 400 - MenuBarHiddenNotice::kPadding);
        previous = child;
    }
    // Fails if the loop skipped each child and so checked nothing.
    ASSERT_NE(previous, nullptr);
    const QRect buttons = notice->showInDockButton()->geometry();
    // QRect::right() is x + width - 1, so an edge at 400 - 22 = 378 reads as 377.
    EXPECT_EQ(buttons.right(), 400 - MenuBarHiddenNotice::kPadding - 1); // trailing, inside the padding
    EXPECT_LE(buttons.bottom(), notice->height() - MenuBarHiddenNotice::kPadding);
    EXPECT_LT(notice->okButton()->geometry().right(), buttons.left());
}

TEST_F(MenuBarHiddenNoticeTest, EscapeDismissesAndReturnOrEnterShowsInTheTaskbarWhereverTheFocusIs)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int dismissed;
        int shownInDock;
    };
    // The last two numbers are the runs expected of dismiss and showInDock. Enter carries
    // KeypadModifier and still counts as Return, while Ctrl+Return and a plain letter must run
    // neither.
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 1, 0},
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"D", Qt::Key_D, Qt::NoModifier, 0, 0},
    };
    const auto notice = make(QStringLiteral("Hold right Ctrl"));
    // Each key goes to the notice itself and to both buttons, standing for the places the focus
    // can be.
    for (const Case &c : cases)
        for (QWidget *target : {static_cast<QWidget *>(notice.get()), static_cast<QWidget *>(notice->okButton()),
                                static_cast<QWidget *>(notice->showInDockButton())}) {
            SCOPED_TRACE(std::string(c.name) + " at " + target->metaObject()->className());
            // The counters add up across presses, so they are cleared before each one.
            dismissed = shownInDock = 0;
            press(*target, c.key, c.modifiers);
            EXPECT_EQ(dismissed, c.dismissed);
            EXPECT_EQ(shownInDock, c.shownInDock);
        }
}

TEST_F(MenuBarHiddenNoticeTest, EachButtonRunsItsOwnAction)
{
    const auto notice = make(QStringLiteral("Hold right Ctrl"));
    ravlo::ui::testing::click(*notice->okButton());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(shownInDock, 0);
    ravlo::ui::testing::click(*notice->showInDockButton());
    // Still 1 from the first click: the second button must not dismiss as well.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(shownInDock, 1);
}

TEST_F(MenuBarHiddenNoticeTest, TheHotkeyIsShownAsPlainText)
{
    const auto plain = make(QStringLiteral("Hold right Ctrl"));
    // If the hotkey were read as markup, the tags would vanish and both notices would look the
    // same.
    const auto marked = make(QStringLiteral("<b>Hold</b> right&nbsp;Ctrl"));
    const auto paragraph = [](const MenuBarHiddenNotice &notice) { return notice.findChild<StrongSpanText *>(); };
    EXPECT_EQ(paragraph(*marked)->text(),
              QStringLiteral("Dictation works as usual. <b>Hold</b> right&nbsp;Ctrl to start."));
    // Drawn as written: the tags and the entity take room of their own.
    EXPECT_GT(paragraph(*marked)->sizeHint().width(), paragraph(*plain)->sizeHint().width() + 40);
}

} // namespace
