// The AT-SPI backend against a real desktop: Xvfb with openbox, a D-Bus session and the
// accessibility bus (scripts/test starts them), and the text target (platform/testing/target), a
// Qt Widgets program whose fields the contract reads and edits.

#include "AccessibilityContract.h"

#include "access/linux/AtspiAccessibility.h"
#include "frontapp/linux/X11FrontApp.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/TextTargetProgram.h"
#include "testing/WaitUntil.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace ravlo {
namespace {

using testing::Field;

QString name(Field field)
{
    return QString::fromLatin1(nameOf(field));
}

// One target and one backend for the whole suite: the program's start and its registration
// on the bus take most of a second.
struct Desktop {
    Desktop() : target(QStringLiteral(RAVLO_TEXT_TARGET), QStringLiteral("Access target"))
    {
        started = target.ready() && waitUntil([this] {
                      const auto app = accessibility.focusedApplication();
                      return app && app->pid == target.pid() && accessibility.focusedElement(target.pid());
                  });
    }

    // Whether the bus shows `field` focused with `text` and the selection from `start` to `end`.
    bool seen(Field field, const QString &text, int start, int end)
    {
        const AccessibleElement element = accessibility.focusedElement(target.pid());
        if (!element)
            return false;
        const Outcome<ElementDescription> description = accessibility.describe(element);
        if (!description.ok() || !description->focused || description->multiLine != (field == Field::plain))
            return false;
        if (field == Field::secret)
            return description->secure;
        const auto read = accessibility.textAroundCaret(element, 0, 0);
        return read.ok() && read->characterCount == accessibility.offsetLength(element, text) &&
               read->caret == accessibility.offsetLength(element, text.left(start)) &&
               read->selectionEnd == accessibility.offsetLength(element, text.left(end));
    }

    testing::AccessibilityUnderTest underTest()
    {
        return {
            accessibility,
            FocusedApplication{QStringLiteral("ravlo-text-target"), target.pid()},
            QStringLiteral("Access target"),
            [this](Field field, const QString &text, int start, int end) {
                return target.focus(name(field)) && target.set(name(field), text) &&
                       target.select(name(field), start, end) &&
                       waitUntil([&] { return seen(field, text, start, end); });
            },
            [this](Field field) { return target.dump().value(name(field)).toString(); },
            [this](Field field) { return target.dump().value(name(field) + QStringLiteral("Caret")).toInt(-1); },
            [](const std::function<bool()> &done) { return waitUntil(done); },
        };
    }

    testing::TextTargetProgram target;
    AtspiAccessibility accessibility;
    bool started = false;
};

class AtspiAccessibilityTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { desktop_.reset(); }

    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        testApplication();
        if (!desktop_)
            desktop_ = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop_->started) << "the text target did not come up on the accessibility bus";
    }

    testing::AccessibilityUnderTest underTest() { return desktop_->underTest(); }

    static inline std::unique_ptr<Desktop> desktop_;
};

TEST_F(AtspiAccessibilityTest, ShowsTheFocusedApplicationAndItsFields)
{
    testing::checkFocusAndDescriptions(underTest());
}

TEST_F(AtspiAccessibilityTest, ReadsTheTextAroundTheCaret)
{
    testing::checkTextAroundTheCaret(underTest());
}

TEST_F(AtspiAccessibilityTest, ReadsTheWholeText)
{
    testing::checkWholeText(underTest());
}

TEST_F(AtspiAccessibilityTest, EditsTheFocusedField)
{
    testing::checkEditing(underTest());
}

TEST_F(AtspiAccessibilityTest, NeverTouchesThePasswordField)
{
    testing::checkThePasswordFieldIsNeverTouched(underTest());
}

TEST_F(AtspiAccessibilityTest, RefusesAsTheInterfaceSays)
{
    testing::checkRefusals(underTest());
}

TEST_F(AtspiAccessibilityTest, LeavesAReadOnlyFieldAlone)
{
    // Qt marks a read-only field both EDITABLE and READ_ONLY, and its editable-text interface
    // writes into it anyway; the backend must read READ_ONLY as "not editable".
    testing::checkAReadOnlyFieldIsLeftAlone(underTest());
}

// The caret's bounds are screen coordinates: they lie in the target's window as the window
// manager placed it, and move right as the caret does.
TEST_F(AtspiAccessibilityTest, GivesTheCaretsBoundsOnTheScreen)
{
    testing::TextTargetProgram &target = desktop_->target;
    AtspiAccessibility &accessibility = desktop_->accessibility;
    const QString text = QStringLiteral("hello world");
    ASSERT_TRUE(target.focus(QStringLiteral("line")) && target.set(QStringLiteral("line"), text));

    const auto boundsAt = [&](int caret) -> std::optional<QRect> {
        if (!target.select(QStringLiteral("line"), caret, caret) ||
            !waitUntil([&] { return desktop_->seen(Field::line, text, caret, caret); }))
            return std::nullopt;
        const AccessibleElement element = accessibility.focusedElement(target.pid());
        element.token()->setTimeout(std::chrono::milliseconds(150));
        const Outcome<QRect> bounds = accessibility.caretBounds(element);
        if (!bounds.ok())
            return std::nullopt;
        return bounds.value();
    };
    const std::optional<QRect> early = boundsAt(2);
    const std::optional<QRect> atEnd = boundsAt(int(text.size()));
    ASSERT_TRUE(early && atEnd);
    EXPECT_GT(early->height(), 0);
    EXPECT_GT(atEnd->height(), 0) << "after the last character too";
    EXPECT_GT(atEnd->x(), early->x());
    EXPECT_EQ(atEnd->y(), early->y()) << "one line";

    X11FrontApp front;
    const auto window = front.activeWindowFrame();
    ASSERT_TRUE(window && window->pid == target.pid());
    EXPECT_TRUE(window->frame.contains(early->topLeft()) && window->frame.contains(atEnd->topLeft()))
        << "inside the target's window on the screen";

    ASSERT_TRUE(target.focus(QStringLiteral("secret")));
    ASSERT_TRUE(waitUntil([&] { return desktop_->seen(Field::secret, {}, 0, 0); }));
    const Outcome<QRect> secret = accessibility.caretBounds(accessibility.focusedElement(target.pid()));
    ASSERT_FALSE(secret.ok());
    EXPECT_EQ(secret.error().code, AccessError::secureField);
}

// An application that does not answer in time has not refused: its calls end in cannotComplete,
// which tells the callers that what they asked may still be carried out (a write, for one, that
// must then not be made again another way). The target is stopped, so it cannot answer at all.
TEST_F(AtspiAccessibilityTest, AnApplicationThatDoesNotAnswerIsLateNotRefusing)
{
    testing::TextTargetProgram &target = desktop_->target;
    AtspiAccessibility &accessibility = desktop_->accessibility;
    const QString text = QStringLiteral("hello");
    ASSERT_TRUE(target.focus(QStringLiteral("line")) && target.set(QStringLiteral("line"), text) &&
                target.select(QStringLiteral("line"), 5, 5));
    ASSERT_TRUE(waitUntil([&] { return desktop_->seen(Field::line, text, 5, 5); }));
    const AccessibleElement element = accessibility.focusedElement(target.pid());
    ASSERT_FALSE(element.isNull());
    element.token()->setTimeout(std::chrono::milliseconds(100));

    const auto pid = static_cast<pid_t>(target.pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const Outcome<CaretText> read = accessibility.textAroundCaret(element, 5, 5);
    const Outcome<> inserted = accessibility.insertAtCaret(element, QStringLiteral(" world"));
    const Outcome<> deleted = accessibility.deleteText(element, 0, 1);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    EXPECT_EQ(AccessError::of(read), AccessError::cannotComplete)
        << problemText(read).value_or(QString()).toStdString();
    EXPECT_EQ(AccessError::of(inserted), AccessError::cannotComplete)
        << problemText(inserted).value_or(QString()).toStdString();
    EXPECT_EQ(AccessError::of(deleted), AccessError::cannotComplete)
        << problemText(deleted).value_or(QString()).toStdString();
    element.token()->setTimeout(std::chrono::milliseconds(250));
    // Going again, it answers the bus again.
    EXPECT_TRUE(waitUntil([&] { return accessibility.textAroundCaret(element, 0, 0).ok(); }));
}

} // namespace
} // namespace ravlo
