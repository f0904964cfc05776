// The live typer against a real desktop: Xvfb with openbox, a D-Bus session and the
// accessibility bus (scripts/test starts them), and the text target (platform/testing/target),
// a Qt Widgets program whose line field and text area are editable on the bus. Its fields take
// the accessibility route; the keystrokes route is forced on the same binding, so that the keys
// (Keys::postText, Backspace) type into the same real field.

#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/LiveFieldTyper.h"
#include "typing/insertion/TextInjector.h"

#include "DesktopFixture.h"
#include "access/linux/AtspiAccessibility.h"
#include "clipboard/linux/QtClipboard.h"
#include "clock/Clock.h"
#include "clock/fake/ManualClock.h"
#include "base/Preferences.h"
#include "frontapp/linux/X11FrontApp.h"
#include "keys/linux/X11Keys.h"
#include "testing/RequireService.h"
#include "testing/TextTargetProgram.h"
#include "testing/WaitUntil.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace ravlo {

static void PrintTo(LiveTyper::Route route, std::ostream *out)
{
    *out << LiveTyper::routeName(route).toStdString();
}

namespace {

using namespace std::chrono_literals;
using testing::TextTargetProgram;
using Route = LiveTyper::Route;

const QString kLine = QStringLiteral("line");
const QString kPlain = QStringLiteral("plain");
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x91\x8D");

template <typename T> std::optional<T> settle(QFuture<T> future)
{
    if (!waitUntil([&] { return future.isFinished(); }, 10s) || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

// The real layers and the text target, shared by the tests of the suite (the target's start
// and its registration on the bus take most of a second).
class Desktop {
public:
    Desktop() : target(QStringLiteral(RAVLO_TEXT_TARGET), QStringLiteral("Live typing target"))
    {
        started = target.ready() && waitUntil([this] {
                      const auto front = frontApp.current();
                      return front && front->pid == target.pid() && accessibility.focusedElement(target.pid());
                  });
    }

    // Gives `field` the focus with `text`, the caret at its end, and waits until the bus sees it.
    bool prepare(const QString &field, const QString &text)
    {
        if (!target.focus(field) || !target.set(field, text))
            return false;
        return waitUntil([&] {
            const AccessibleElement element = accessibility.focusedElement(target.pid());
            if (!element)
                return false;
            const Outcome<ElementDescription> description = accessibility.describe(element);
            const Outcome<CaretText> around = accessibility.textAroundCaret(element, 0, 0);
            const qint64 length = accessibility.offsetLength(element, text);
            return description.ok() && description->focused && description->multiLine == (field == kPlain) &&
                   around.ok() && around->characterCount == length && around->caret == length;
        });
    }

    LiveFieldTyper::Layers layers() { return {accessibility, frontApp, keys, injector, unlock, Clock::system()}; }

    // A typer bound to the focused field, on `route`.
    std::unique_ptr<LiveFieldTyper> typer(Route route)
    {
        std::optional<std::optional<LiveFieldTyper::Binding>> binding = settle(LiveFieldTyper::bind(layers()));
        if (!binding || !*binding)
            return nullptr;
        LiveFieldTyper::Binding bound = **binding;
        if (bound.route != Route::accessibility)
            return nullptr; // the text target's fields are editable on the bus
        if (route == Route::keystrokes) {
            bound.route = Route::keystrokes;
            bound.caret.reset();
        }
        return std::make_unique<LiveFieldTyper>(layers(), bound);
    }

    QString text(const QString &field) { return target.dump().value(field).toString(); }

    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    AtspiAccessibility accessibility;
    QtClipboard clipboard;
    X11FrontApp frontApp;
    // Spare keys stay lent while the test runs: the clock only moves when asked.
    ManualClock keyClock;
    X11Keys keys{nullptr, {}, keyClock};
    AccessibilityUnlock unlock{accessibility, preferences};
    TextInjector injector{accessibility, clipboard, frontApp, keys, unlock, Clock::system()};
    TextTargetProgram target;
    bool started = false;
};

class LiveTyperX11Test : public testing::DesktopTest<Desktop, ::testing::TestWithParam<Route>> {};

// Words typed, extended, taken back in part and retyped: the field ends up holding exactly what
// the typer says it typed, after the text that was there before.
TEST_P(LiveTyperX11Test, TypesExtendsAndTakesBackInARealField)
{
    const Route route = GetParam();
    ASSERT_TRUE(d().prepare(kLine, QStringLiteral("Note: ")));
    std::unique_ptr<LiveFieldTyper> typer = d().typer(route);
    ASSERT_TRUE(typer);
    ASSERT_EQ(typer->route(), route);

    struct Step {
        QString shown;
        QString field;
    };
    const std::vector<Step> steps = {
        {"hello wor", "Note: hello wor"},
        {"hello world", "Note: hello world"},
        {"hello there \u00e9t\u00e9 " + kEmoji, "Note: hello there \u00e9t\u00e9 " + kEmoji},
        {"hello", "Note: hello"},
        {"", "Note: "},
        {"Fin.", "Note: Fin."},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.shown.toStdString());
        d().target.forgetOutput();
        EXPECT_EQ(settle(typer->show(step.shown)), true) << typer->stopReason().value_or("").toStdString();
        EXPECT_EQ(typer->typed(), step.shown);
        // A text already in the field reports no change: the dump tells.
        EXPECT_TRUE(d().target.waitForText(kLine, step.field, 10s) || d().text(kLine) == step.field)
            << "the field holds \"" << d().text(kLine).toStdString() << "\"";
    }
    EXPECT_EQ(d().text(kLine), QStringLiteral("Note: Fin."));
    EXPECT_FALSE(typer->stopped());
}

// The focus moves to the text area between two shows: nothing is deleted there, nor in the
// line field the typer typed into, and the typer stops.
TEST_P(LiveTyperX11Test, AFocusMovedToAnotherFieldGetsNothingDeleted)
{
    const Route route = GetParam();
    ASSERT_TRUE(d().prepare(kPlain, QStringLiteral("their words")));
    ASSERT_TRUE(d().prepare(kLine, QString()));
    std::unique_ptr<LiveFieldTyper> typer = d().typer(route);
    ASSERT_TRUE(typer);
    d().target.forgetOutput();
    ASSERT_EQ(settle(typer->show(QStringLiteral("hello world"))), true);
    ASSERT_TRUE(d().target.waitForText(kLine, QStringLiteral("hello world"), 10s));

    // The text area gets the focus, its text and caret as they were.
    ASSERT_TRUE(d().target.focus(kPlain));
    ASSERT_TRUE(waitUntil([&] {
        const AccessibleElement element = d().accessibility.focusedElement(d().target.pid());
        const Outcome<ElementDescription> description =
            element ? d().accessibility.describe(element) : Outcome<ElementDescription>(Problem{"none"});
        return description.ok() && description->focused && description->multiLine;
    }));
    EXPECT_EQ(settle(typer->show(QStringLiteral("hello"))), false);
    EXPECT_EQ(typer->stopReason(), QStringLiteral("focus moved to another field"));
    EXPECT_EQ(typer->typed(), QStringLiteral("hello world"));
    // Nothing went out after the stop, neither a key nor a write on the bus.
    const QJsonObject dump = d().target.dump();
    EXPECT_EQ(dump.value(kPlain).toString(), QStringLiteral("their words"));
    EXPECT_EQ(dump.value(kLine).toString(), QStringLiteral("hello world"));
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, LiveTyperX11Test, ::testing::Values(Route::accessibility, Route::keystrokes),
                         [](const ::testing::TestParamInfo<Route> &info) {
                             return info.param == Route::accessibility ? "accessibility" : "keystrokes";
                         });

} // namespace
} // namespace ravlo
