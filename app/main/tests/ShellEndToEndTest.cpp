// The whole shell against the built bundle, as a new user meets it: `ravlo` starts with empty
// preferences on a desktop whose tray is trayer on the same display; the first-run setup window
// takes the user through its steps to a practice dictation into its own field and closes on
// "Start using RAVLO"; the tray shows the icon; a dictation into the text target shows the HUD
// and types the words; a click on the icon opens the panel, which lists that dictation; with
// every window closed the application runs on, and SIGTERM ends it and its engine. While the
// tray, the open panel and the HUD are up, the whole screen is kept as a picture
// (RAVLO_DESKTOP_PICTURE).
//
// The application's widgets are found on the accessibility bus by role and name, and clicked
// with the user's pointer at their place on the screen; its windows are read from the X tree.

#include "AccessibleTree.h"
#include "DesktopWindows.h"
#include "DictationHarness.h"
#include "TrayerProgram.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleTree;
using testing::comparableWords;
using testing::DesktopWindows;
using testing::DictationHarness;
using testing::wordErrorRate;

const QString &kVisit = testing::kVisitSentence;
const QString &kMeeting = testing::kMeetingSentence;
using testing::kMostWordErrors;

const QString kSetupTitle = QStringLiteral("Welcome to RAVLO");
const QString kHudTitle = QStringLiteral("RAVLO dictation");
const QString kPanelTitle = QStringLiteral("RAVLO");
const QString kFinish = QStringLiteral("Start using RAVLO");
const QString kButton = QStringLiteral("push button");
const QString kPractice = QStringLiteral("Practice"); // the practice field's accessible name

// A quarter of the HUD's pill (320 x 46).
constexpr int kLeastHudPixels = 320 * 46 / 4;
// Windows that open and widgets that change, on a machine that may be busy.
constexpr std::chrono::milliseconds kShown = 60s;
constexpr std::chrono::milliseconds kPollInterval{200};

QString words(const QString &text)
{
    return comparableWords(text).join(QLatin1Char(' '));
}

// Waits for `done`, asked at most every kPollInterval: each question is a walk of the
// accessibility tree, a picture of the screen or a look at the window tree, which a busy
// machine is not asked for without a pause.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout = kShown)
{
    QElapsedTimer since;
    return waitUntil(
        [&] {
            if (since.isValid() && since.elapsed() < kPollInterval.count())
                return false;
            since.restart();
            return done();
        },
        timeout);
}

// How many colours the picture has inside `area`: a window that has been drawn has many, an
// empty one one or two.
int coloursIn(const QImage &picture, const QRect &area)
{
    QSet<QRgb> colours;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

// How many pixels of `area` outside `other` differ between two pictures of the screen.
int pixelsChanged(const QImage &before, const QImage &after, const QRect &area, const QRect &other)
{
    int changed = 0;
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            changed += !other.contains(x, y) && before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    return changed;
}

class ShellEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty())
            RAVLO_HARNESS_MISSING("trayer is not installed");
        testApplication();
        desktop_ = std::make_unique<DesktopWindows>();
        tree_ = std::make_unique<AccessibleTree>();
        trayer_ = std::make_unique<testing::TrayerProgram>(trayer);
        harness_ = std::make_unique<DictationHarness>(
            testing::DictationTools{QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                                    QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)},
            testing::HarnessOptions{.onboarded = false, .fakeTray = false});
    }

    DictationHarness &h() { return *harness_; }

    // The harness's report, what trayer printed and the windows of ours on the screen.
    std::string report()
    {
        QString text = h().report() + QStringLiteral("\ntrayer: ") + trayer_->output() +
                       QStringLiteral("\nshown windows of ravlo:");
        for (const DesktopWindows::Shown &window : desktop_->shownWindowsOf(long(h().applicationPid())))
            text += QStringLiteral("\n  \"%1\" %2,%3 %4x%5%6")
                        .arg(window.title)
                        .arg(window.onRoot.x())
                        .arg(window.onRoot.y())
                        .arg(window.onRoot.width())
                        .arg(window.onRoot.height())
                        .arg(window.inTray ? QStringLiteral(" in the tray") : QString());
        text += QStringLiteral("\nshowing accessible elements of ravlo:");
        for (const AccessibleTree::Element &element : tree_->showingElements(h().applicationPid()))
            text += QStringLiteral("\n  %1 \"%2\"%3")
                        .arg(element.role, element.name, element.focused ? QStringLiteral(" focused") : QString());
        return text.toStdString();
    }

    long pid() { return long(h().applicationPid()); }

    bool onboardedInPreferences() const
    {
        QFile file(harness_->preferencesFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("ai.corvanel.onboarded")) ==
               QJsonValue(true);
    }

    // A click with the user's pointer in the middle of the element.
    bool click(const AccessibleTree::Element &element)
    {
        const std::optional<QRect> place = tree_->extents(element);
        return place && !place->isEmpty() && h().clickAt(place->center().x(), place->center().y());
    }

    // Declared first, ended last: the tray outlives the application.
    std::unique_ptr<testing::TrayerProgram> trayer_;
    std::unique_ptr<DictationHarness> harness_;
    std::unique_ptr<DesktopWindows> desktop_;
    std::unique_ptr<AccessibleTree> tree_;
};

TEST_F(ShellEndToEndTest, ANewUserSetsUpDictatesAndFindsTheDictationInTheTrayPanel)
{
    ASSERT_TRUE(desktop_->isOpen());
    ASSERT_TRUE(tree_->isConnected()) << tree_->problem().toStdString();
    ASSERT_TRUE(waitFor([&] { return desktop_->trayOwned(); }))
        << "trayer took no tray selection: " << trayer_->output().toStdString();
    const auto visit = h().speak(kVisit);
    const auto meeting = h().speak(kMeeting);
    ASSERT_TRUE(visit && meeting) << h().report().toStdString();

    // --- The first start: the setup window ---
    ASSERT_TRUE(tree_->announceShownElements()) << tree_->problem().toStdString();
    ASSERT_TRUE(h().startApplication()) << report();
    EXPECT_FALSE(onboardedInPreferences());
    ASSERT_TRUE(h().openUserInput()) << report();
    ASSERT_TRUE(waitFor([&] { return desktop_->shownWindow(pid(), kSetupTitle).has_value(); }))
        << "no setup window for a new user\n"
        << report();

    // The permission page while a grant is missing: its button asks for the grants, once. The
    // practice page follows when both are granted (under the test's services they are at once,
    // and the permission page is skipped).
    int allowPresses = 0;
    std::optional<AccessibleTree::Element> finish;
    ASSERT_TRUE(waitFor([&] {
        finish = tree_->find(h().applicationPid(), kButton, kFinish);
        if (finish)
            return true;
        if (const auto allow = tree_->find(h().applicationPid(), kButton, QStringLiteral("Allow"));
            allow && allowPresses == 0 && click(*allow))
            ++allowPresses;
        return false;
    })) << "the setup shows no practice page (\"Allow\" pressed "
        << allowPresses << " times)\n"
        << report();

    // --- The practice dictation, into the setup's own field ---
    std::optional<AccessibleTree::Element> field = tree_->find(h().applicationPid(), QStringLiteral("text"), kPractice);
    ASSERT_TRUE(field) << "the practice page has no text field\n" << report();
    ASSERT_TRUE(click(*field)) << report();
    ASSERT_TRUE(waitFor([&] {
        field = tree_->find(h().applicationPid(), QStringLiteral("text"), kPractice);
        return field && field->focused;
    })) << "a click into the practice field gave it no focus\n"
        << report();
    ASSERT_TRUE(h().holdTrigger()) << report();
    ASSERT_TRUE(h().speakAndRelease(*visit)) << report();
    std::optional<QString> practised;
    EXPECT_TRUE(waitFor(
        [&] {
            practised = tree_->text(*field);
            return practised && !practised->isEmpty();
        },
        DictationHarness::kDictationTimeout))
        << "the practice field stayed empty\n"
        << report();
    ASSERT_TRUE(practised);
    EXPECT_LE(wordErrorRate(kVisit, *practised), kMostWordErrors) << "practised \"" << practised->toStdString() << "\"";
    EXPECT_EQ(h().insertedMarks(), 0) << "the practice dictation was typed, not handed to the page\n" << report();

    // --- The end of setup ---
    finish = tree_->find(h().applicationPid(), kButton, kFinish);
    ASSERT_TRUE(finish) << report();
    ASSERT_TRUE(click(*finish)) << report();
    EXPECT_TRUE(waitFor([&] { return !desktop_->shownWindow(pid(), kSetupTitle).has_value(); }))
        << "\"" << kFinish.toStdString() << "\" left the setup window open\n"
        << report();
    EXPECT_TRUE(waitFor([&] { return onboardedInPreferences(); }))
        << "\"ai.corvanel.onboarded\" is not true in " << h().preferencesFile().toStdString() << "\n"
        << report();

    // --- The tray icon: trayer took a window of ours into its own, where a click reaches it ---
    std::optional<DesktopWindows::Shown> icon;
    ASSERT_TRUE(waitFor([&] {
        icon = desktop_->trayIcon(pid());
        return icon && !icon->onRoot.isEmpty() && desktop_->windowAt(icon->onRoot.center()) == icon->id;
    })) << "the tray shows no icon of ravlo's\n"
        << report();

    // --- A dictation into the text target, with the HUD up while the trigger is held ---
    ASSERT_TRUE(h().startTarget(QStringLiteral("line"))) << report();
    int inserted = h().insertedMarks();
    ASSERT_TRUE(h().holdTrigger()) << report();
    const bool hudShown = waitFor([&] { return desktop_->shownWindow(pid(), kHudTitle).has_value(); });
    ASSERT_TRUE(h().speakAndRelease(*meeting)) << report();
    EXPECT_TRUE(hudShown) << "no HUD while the trigger was held\n" << report();
    ASSERT_TRUE(h().waitForInsertion(inserted)) << report();
    QString typed;
    ASSERT_TRUE(waitFor([&] { return !(typed = h().fieldText(QStringLiteral("line"))).isEmpty(); }))
        << "the log shows an insertion but the line field is empty\n"
        << report();
    EXPECT_LE(wordErrorRate(kMeeting, typed), kMostWordErrors) << "typed \"" << typed.toStdString() << "\"";
    EXPECT_TRUE(waitFor([&] { return !desktop_->shownWindow(pid(), kHudTitle).has_value(); }))
        << "the HUD stayed after the dictation\n"
        << report();

    // --- A click on the icon opens the panel, which lists the dictation ---
    tree_->forgetShown();
    ASSERT_TRUE(h().clickAt(icon->onRoot.center().x(), icon->onRoot.center().y()));
    const auto listed = [&] {
        for (const AccessibleTree::Element &element : tree_->shownSinceForgotten(h().applicationPid()))
            if (words(element.name) == words(typed))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return desktop_->shownWindow(pid(), kPanelTitle).has_value() && listed(); }))
        << "the panel is not open or does not list \"" << typed.toStdString() << "\"\n"
        << report();

    // --- The desktop's picture: the tray, the open panel and the HUD while the user speaks ---
    // The HUD counts as drawn once its place on the screen (outside the panel, which changes
    // too) differs from the picture taken before the trigger was held.
    QString why;
    const std::optional<QImage> before = desktop_->grabScreen(&why);
    ASSERT_TRUE(before) << why.toStdString();
    inserted = h().insertedMarks();
    ASSERT_TRUE(h().holdTrigger()) << report();
    ASSERT_TRUE(h().startSpeaking(*visit)) << report();
    std::optional<QImage> picture;
    const bool drawn = waitFor([&] {
        const auto hud = desktop_->shownWindow(pid(), kHudTitle);
        const auto panel = desktop_->shownWindow(pid(), kPanelTitle);
        if (!hud || !panel || !(picture = desktop_->grabScreen(&why)))
            return false;
        return pixelsChanged(*before, *picture, hud->onRoot, panel->onRoot) >= kLeastHudPixels &&
               coloursIn(*picture, panel->onRoot) > 8 && coloursIn(*picture, icon->onRoot) > 8;
    });
    // The panel closes at a click away from it, and the words go to the text target, which has
    // the keyboard again.
    const std::array<int, 2> screen = h().screenSize();
    ASSERT_TRUE(h().clickAt(screen[0] / 4, screen[1] - 40));
    const bool panelClosed = waitFor([&] { return !desktop_->shownWindow(pid(), kPanelTitle).has_value(); });
    ASSERT_TRUE(h().releaseTrigger()) << report();
    EXPECT_TRUE(drawn) << "the tray icon, the panel and the HUD were not all drawn at once (" << why.toStdString()
                       << ")\n"
                       << report();
    EXPECT_TRUE(panelClosed) << "a click away from the panel left it open\n" << report();
    if (picture) {
        const QString file = QStringLiteral(RAVLO_DESKTOP_PICTURE);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).path()) && picture->save(file)) << file.toStdString();
        EXPECT_EQ(picture->size(), QSize(screen[0], screen[1]));
    }
    ASSERT_TRUE(h().waitForInsertion(inserted)) << report();
    QString both;
    EXPECT_TRUE(waitFor([&] { return words(both = h().fieldText(QStringLiteral("line"))) != words(typed); }))
        << "the second dictation typed nothing\n"
        << report();
    EXPECT_LE(wordErrorRate(kMeeting + QLatin1Char(' ') + kVisit, both), kMostWordErrors)
        << "typed \"" << both.toStdString() << "\"";

    // --- Every window closed (the HUD gone too): the application runs on ---
    EXPECT_TRUE(waitFor([&] {
        for (const DesktopWindows::Shown &window : desktop_->shownWindowsOf(pid()))
            if (!window.inTray)
                return false;
        return true;
    })) << "a window of ravlo's is still open\n"
        << report();
    EXPECT_TRUE(h().askEngine(QStringLiteral("status"))) << "ravlo or its engine stopped with its windows\n"
                                                         << report();

    // SIGTERM ends the application and its engine.
    ASSERT_TRUE(h().stopApplication()) << report();
    EXPECT_FALSE(QFile::exists(h().engineSocket()));
}

} // namespace
} // namespace ravlo
