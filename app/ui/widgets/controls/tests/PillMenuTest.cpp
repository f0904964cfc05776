/*
 * Drives a capsule-shaped drop-down three ways: by setting its selection, triggering the actions
 * of its QMenu and clicking the widget. The tests build a control from label and value pairs, then
 * read the outcome from the label's text, the icons on the menu's actions and rendered pixels.
 * Triggering an action emits selectionRequested and leaves the selection alone, so a test that
 * wants the choice to take effect must connect that signal back to setSelection.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/controls/MenuLabel.h>
#include <ui/widgets/controls/PillMenu.h>

#include <QFontMetricsF>
#include <QMenu>

#include <cmath>

namespace ravlo::ui {
namespace {

using namespace testing;

class PillMenuTest : public testing::UiTest {
protected:
    // Which items show the check mark.
    static QList<bool> checks(const PillMenu &control)
    {
        // A non-null icon counts as the check mark. The list is in menu order, so it lines up with
        // the options given to the constructor.
        QList<bool> checked;
        for (const QAction *item : control.menu()->actions())
            checked.append(!item->icon().isNull());
        return checked;
    }

    static double advanceOf(const QString &text)
    {
        return QFontMetricsF(uiFont(13, QFont::DemiBold)).horizontalAdvance(text);
    }
};

TEST_F(PillMenuTest, NoMatchShowsOnlyTheGapAndTheChevronAndChecksNothing)
{
    PillMenu control({{QStringLiteral("Fast"), 1}, {QStringLiteral("Accurate"), 2}});
    control.setSelection(7);
    EXPECT_EQ(control.label()->text(), QString());
    EXPECT_EQ(checks(control), (QList<bool>{false, false}));
    // With no text, what remains is two spaces plus 10, rounded up to whole pixels. If the spaces
    // were 6.4 wide, the label would be 17 and the control 41.
    const int labelWidth = int(std::ceil(advanceOf(QStringLiteral("  ")) + 10));
    EXPECT_EQ(control.size(), QSize(labelWidth + 24, 30));

    const QImage image = render(control);
    const QColor well = Palette::well.resolve(false);
    // chevronBox() is in the label's coordinates and the image covers the whole control, so the
    // box is moved by the label's position and then grown outward to whole pixels.
    const QRect chevron = control.label()->chevronBox().translated(control.label()->pos()).toAlignedRect();
    const auto ink = inkColumns(image, chevron, well);
    ASSERT_TRUE(ink); // the chevron is drawn
    EXPECT_GE(ink->first, chevron.left());
    // Nothing drawn before the chevron: the text is empty.
    EXPECT_FALSE(inkColumns(image, QRect(6, 4, chevron.left() - 6, 22), well));
}

TEST_F(PillMenuTest, EqualValuesAreAllCheckedAndTheFirstLabelShows)
{
    PillMenu control({{QStringLiteral("One"), 1}, {QStringLiteral("Uno"), 1}, {QStringLiteral("Two"), 2}});
    control.setSelection(1);
    EXPECT_EQ(control.label()->text(), QStringLiteral("One"));
    EXPECT_EQ(checks(control), (QList<bool>{true, true, false}));
    QStringList items;
    for (const QAction *item : control.menu()->actions())
        items.append(item->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("One"), QStringLiteral("Uno"), QStringLiteral("Two")}));
}

TEST_F(PillMenuTest, ChoosingAnItemOnlyAsksAndTheCapsuleFollowsTheOwner)
{
    PillMenu control({{QStringLiteral("Fast"), 1}, {QStringLiteral("Most accurate"), 2}});
    control.setSelection(1);
    const QSize before = control.size();
    QList<QVariant> asked;
    QObject::connect(&control, &PillMenu::selectionRequested, [&](const QVariant &v) { asked.append(v); });

    control.menu()->actions().at(1)->trigger(); // the owner does not write back
    EXPECT_EQ(asked, QList<QVariant>{2});
    EXPECT_EQ(checks(control), (QList<bool>{true, false}));
    EXPECT_EQ(control.label()->text(), QStringLiteral("Fast"));

    // From here on the owner writes back, so the same trigger that changed nothing above now moves
    // both the mark and the text.
    QObject::connect(&control, &PillMenu::selectionRequested, &control,
                     [&control](const QVariant &v) { control.setSelection(v); });
    control.menu()->actions().at(1)->trigger();
    EXPECT_EQ(checks(control), (QList<bool>{false, true}));
    EXPECT_EQ(control.label()->text(), QStringLiteral("Most accurate"));
    EXPECT_GT(control.width(), before.width()); // its natural size: nothing truncated
    EXPECT_EQ(control.width(), control.label()->width() + 24);
}

TEST_F(PillMenuTest, AClickInsideTheCapsuleOpensTheMenu)
{
    PillMenu control({{QStringLiteral("Fast"), 1}});
    click(control, QPointF(0.5, 0.5)); // outside the capsule's rounded end
    EXPECT_FALSE(control.menu()->isVisible());
    click(control);
    EXPECT_TRUE(control.menu()->isVisible());
    control.menu()->hide();
}

TEST_F(PillMenuTest, LabelsAreShownAsWritten)
{
    PillMenu control({{QStringLiteral("<b>x</b>"), 1}, {QStringLiteral("Salt & pepper"), 2}});
    control.setSelection(1);
    const QList<QAction *> items = control.menu()->actions();
    EXPECT_EQ(items[1]->text(), QStringLiteral("Salt && pepper")); // an ampersand, not a mnemonic
    EXPECT_TRUE(QKeySequence::mnemonic(items[1]->text()).isEmpty());
    EXPECT_EQ(items[0]->text(), QStringLiteral("<b>x</b>"));

    const QImage image = render(control);
    const MenuLabel &label = *control.label();
    // The width is measured from the label's own left edge and stops 4 short of the chevron, whose
    // ink would otherwise count as text.
    const QRect text(label.x(), 4, int(label.chevronBox().left()) - 4, 22);
    const auto ink = inkColumns(image, text, Palette::well.resolve(false));
    ASSERT_TRUE(ink);
    // Read as markup, the label would shrink to a single bold x. The columns are inclusive, hence
    // + 1, and 3 pixels are allowed for the blank space at the ends of the glyphs.
    EXPECT_GT(ink->second - ink->first + 1, advanceOf(QStringLiteral("<b>x</b>")) - 3);
}

} // namespace
} // namespace ravlo::ui
