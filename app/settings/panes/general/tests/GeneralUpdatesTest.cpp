// The General page's "Updates" section over a scripted updater: where it stands (and that a page
// without an updater has none), its two rows, the switch that shows and writes the updater's own
// flag, and "Check now".
#include "GeneralPageFixture.h"

#include "base/tests/ScriptedUpdateChecks.h"

#include <base/Edition.h>
#include <settings/kit/RowDivider.h>
#include <settings/kit/SettingsSection.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>

#include <QLayout>
#include <QMessageBox>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace ravlo::settings {
namespace {

// Reads the sections and rows from the page's widgets, so the tests check what is laid out and in
// which order. A page gets `updater` only if the test points `updates` at it before makePage().
class GeneralUpdatesTest : public testing::GeneralPageFixture {
protected:
    // The page's sections from top to bottom, as laid out.
    std::vector<SettingsSection *> sections() const
    {
        // Direct children only, so a section nested deeper would not count. findChildren() does
        // not promise the order on screen, hence the sort below.
        QList<SettingsSection *> found = page->findChildren<SettingsSection *>(Qt::FindDirectChildrenOnly);
        std::vector<SettingsSection *> list(found.begin(), found.end());
        // The sections share one parent, so their y values can be compared. They mean something
        // only after the page has been laid out, so call this after makePage().
        std::sort(list.begin(), list.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        return list;
    }

    QStringList sectionTitles() const
    {
        QStringList titles;
        for (SettingsSection *section : sections())
            titles << section->title()->text();
        return titles;
    }

    // The rows of the section titled `title`, in the order of its card: "row" or "action" and
    // the title, or "divider".
    QStringList rowsOf(const QString &title) const
    {
        // Stays empty when no section has the title, so a missing section shows up as a failed
        // comparison and not as a crash.
        QStringList rows;
        for (SettingsSection *section : sections()) {
            if (section->title()->text() != title)
                continue;
            QLayout *layout = section->card()->layout();
            for (int i = 0; i < layout->count(); ++i) {
                // Null for a spacer or a nested layout. qobject_cast passes null through, so such
                // items are left out, as are widgets of other kinds.
                QWidget *widget = layout->itemAt(i)->widget();
                // The order of the casts matters: an action is also a row, so testing for
                // SettingsRow first would list it as "row".
                if (qobject_cast<RowDivider *>(widget))
                    rows << QStringLiteral("divider");
                else if (auto *action = qobject_cast<SettingsAction *>(widget))
                    rows << QStringLiteral("action ") + action->title();
                else if (auto *row = qobject_cast<SettingsRow *>(widget))
                    rows << QStringLiteral("row ") + row->title();
            }
        }
        return rows;
    }

    // Put together at each call, so it follows a change of the updater's version. With "2.7.1" it
    // is the product name, a space and "2.7.1".
    QString versionTitle() const { return Edition::productName() + u' ' + updater.shownVersion; }

    // The page is given a pointer to this object. TearDown() destroys the page before the
    // fixture's members go, so the updater outlives it.
    ravlo::testing::ScriptedUpdateChecks updater;
};

TEST_F(GeneralUpdatesTest, TheSectionStandsBetweenStartupAndHelpOnlyWithAnUpdater)
{
    struct Case {
        const char *name;
        UpdateChecks *updates;
        QStringList titles;
    };
    const Case cases[] = {
        {"without an updater", nullptr, {"Shortcut", "Feedback", "Startup", "Help", "Reset"}},
        {"with an updater", &updater, {"Shortcut", "Feedback", "Startup", "Updates", "Help", "Reset"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // makePage() hands `updates` to the constructor, so it has to be set first; a page already
        // made would not notice.
        updates = c.updates;
        makePage();
        EXPECT_EQ(sectionTitles(), c.titles);
        // row() gives null for a title the page does not have, so this ties the row's presence to
        // the updater's.
        EXPECT_EQ(page->row(QStringLiteral("Check automatically")) != nullptr, c.updates != nullptr);
    }
}

TEST_F(GeneralUpdatesTest, ItsRowsAreTheDailySwitchAndTheVersionWithCheckNow)
{
    updates = &updater;
    makePage();
    // The whole list is compared, so an extra row, a missing divider or a swapped order fails as
    // well.
    EXPECT_EQ(rowsOf(QStringLiteral("Updates")),
              QStringList({QStringLiteral("row Check automatically"), QStringLiteral("divider"),
                           QStringLiteral("action ") + versionTitle()}));

    struct RowCase {
        QString title;
        const char *symbol;
        ui::ColorPair tint;
        const char *help;
    };
    const RowCase cases[] = {
        {QStringLiteral("Check automatically"), "arrow.down.circle.fill", ui::Palette::mint, "Once a day"},
        {versionTitle(), "sparkle", ui::ColorPair{ui::Rgb{0xFF6E4A}}, "Updates come from this edition's own feed"},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        SettingsRow *row = page->row(c.title);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->symbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(row->tint(), c.tint);
        ASSERT_NE(row->helpText(), nullptr);
        EXPECT_EQ(row->helpText()->text(), QString::fromUtf8(c.help));
    }
    EXPECT_NE(toggle(QStringLiteral("Check automatically")), nullptr);
    SettingsAction *check = action(versionTitle());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->button()->text(), QStringLiteral("Check now"));
    // The button is an ordinary one: no special role, not styled as destructive, and enabled from
    // the start.
    EXPECT_EQ(check->role(), ActionRole::None);
    EXPECT_FALSE(check->button()->isDestructive());
    EXPECT_TRUE(check->isActionEnabled());
}

TEST_F(GeneralUpdatesTest, TheVersionRowReadsTheProductNameASpaceAndTheUpdatersVersion)
{
    updates = &updater;
    // "dev" is what a build without a version number gives.
    for (const char *version : {"2.7.1", "dev"}) {
        // Set before the page is made, as the title is looked up on a new page in each round.
        updater.shownVersion = QString::fromUtf8(version);
        makePage();
        const QString title = Edition::productName() + u' ' + QString::fromUtf8(version);
        EXPECT_NE(action(title), nullptr) << title.toStdString();
    }
}

TEST_F(GeneralUpdatesTest, TheSwitchShowsTheFlagAsReadWhenThePageIsMadeComesOnScreenOrTheSettingsChange)
{
    updates = &updater;
    // The order counts, because each step starts from the page the last one left: made but hidden,
    // shown, hidden and shown again, then on screen while a setting changes. That setting is the
    // sound switch, which has nothing to do with updates, and negating it makes sure that the
    // record really changes.
    const std::pair<const char *, std::function<void()>> occasions[] = {
        {"made", [this] { makePage(false); }},
        {"shown", [this] { showPage(); }},
        {"shown again",
         [this] {
             page->hide();
             settle();
             showPage();
         }},
        {"a settings change", [this] { write(&Settings::playSounds, !state->settings().playSounds); }},
    };
    // Flipped before each use, so the four occasions expect false, true, false and true. The
    // switch has to move every time, and one that kept its old value would fail.
    bool flag = true;
    for (const auto &[name, occasion] : occasions) {
        // The updater's flag changes behind the page's back before each occasion.
        flag = !flag;
        // Set directly on the updater, so it does not count as a write.
        updater.flag = flag;
        occasion();
        SettingsToggle *flip = toggle(QStringLiteral("Check automatically"));
        ASSERT_NE(flip, nullptr) << name;
        EXPECT_EQ(flip->isOn(), flag) << name;
    }
    // Moving the switch to show the flag must not be taken for a flip by the user, which would
    // write the flag back.
    EXPECT_TRUE(updater.writes.empty()) << "reading the flag writes nothing";
}

TEST_F(GeneralUpdatesTest, AFlipWritesTheFlagAndCheckNowAsksTheUpdaterForOneCheck)
{
    updates = &updater;
    makePage();
    SettingsToggle *flip = toggle(QStringLiteral("Check automatically"));
    ASSERT_NE(flip, nullptr);
    flip->click();
    // `writes` holds every value written, in order, so writing twice for one click would fail too.
    EXPECT_EQ(updater.writes, std::vector<bool>{false});
    EXPECT_FALSE(flip->isOn());
    flip->click();
    EXPECT_EQ(updater.writes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(flip->isOn());
    // Turning the daily check on again does not start a check by itself.
    EXPECT_EQ(updater.checks, 0);

    press(versionTitle());
    EXPECT_EQ(updater.checks, 1);
    // Unchanged since the flips: asking for a check leaves the flag alone.
    EXPECT_EQ(updater.writes, (std::vector<bool>{false, true}));
    // The updater shows the check's outcome, errors included; the page raises nothing of its own.
    EXPECT_TRUE(page->findChildren<QMessageBox *>().isEmpty());
}

} // namespace
} // namespace ravlo::settings
