#include "InjectionFixture.h"

#include "access/FocusedField.h"

#include <gtest/gtest.h>

#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::InjectionRig;
using testing::kPid;
using testing::RigFixture;

struct ContextRig : InjectionRig {
    std::vector<std::chrono::milliseconds> pauses;
    AccessibilityContext reader{frontApp, accessibility, unlock,
                                [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }};
};
using AccessibilityContextTest = RigFixture<ContextRig>;

TEST_F(AccessibilityContextTest, FillsTheContextOfAnOrdinaryField)
{
    auto e = field(QStringLiteral("Dear Sam,\nthanks for"), 15);
    e.multiLine = true;
    e.singleLine = false;
    const int id = focusField(e);
    const AppContext context = reader.current();
    EXPECT_EQ(context.bundleIdentifier, QStringLiteral("editor"));
    EXPECT_EQ(context.appName, QStringLiteral("editor-class"));
    EXPECT_EQ(context.windowTitle, QStringLiteral("Notes — editor"));
    EXPECT_EQ(context.textBeforeCursor, QStringLiteral("Dear Sam,\nthank"));
    EXPECT_EQ(context.textAfterCursor, QStringLiteral("s for"));
    EXPECT_EQ(context.fieldKind, QStringLiteral("document"));
    EXPECT_FALSE(context.isSecureField);
    ASSERT_TRUE(context.focusedField);
    EXPECT_EQ(context.focusedField->element, accessibility.handle(id));
    EXPECT_EQ(reader.lastSource(), QStringLiteral("range+own"));
}

TEST_F(AccessibilityContextTest, FieldKinds)
{
    struct Case {
        const char *name;
        QString identifier;
        bool secure;
        bool multiLine;
        bool singleLine;
        QString kind;
        bool editable = true;
        QString role = "text";
    };
    const std::vector<Case> cases = {
        {"password in a terminal", "kitty", true, false, true, "password"},
        {"terminal", "kitty", false, false, false, "terminal"},
        {"code editor", "code", false, true, false, "code"},
        {"mail", "thunderbird", false, true, false, "email"},
        {"chat", "slack", false, false, true, "chat"},
        {"text area", "editor", false, true, false, "document"},
        {"text field", "editor", false, false, true, "field"},
        {"editable text without line state", "editor", false, false, false, "field"},
        {"entry", "editor", false, false, false, "field", true, "entry"},
        {"read-only text", "editor", false, false, false, "text", false},
        {"anything else", "editor", false, false, false, "text", true, "push button"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig t;
        t.setFront(c.identifier);
        auto e = field(QStringLiteral("abc"));
        e.secure = c.secure;
        e.multiLine = c.multiLine;
        e.singleLine = c.singleLine;
        e.editable = c.editable;
        e.role = c.role;
        t.focusField(e);
        EXPECT_EQ(t.reader.current().fieldKind, c.kind);
    }
}

TEST_F(AccessibilityContextTest, APasswordFieldIsNeverRead)
{
    setFront(QStringLiteral("kitty"));
    auto e = field(QStringLiteral("hunter2"));
    e.secure = true;
    focusField(e);
    const AppContext context = reader.current();
    EXPECT_TRUE(context.isSecureField);
    EXPECT_EQ(context.fieldKind, QStringLiteral("password"));
    EXPECT_FALSE(context.textBeforeCursor);
    EXPECT_FALSE(context.textAfterCursor);
    EXPECT_TRUE(accessibility.calls().filter(QStringLiteral("read ")).isEmpty());
    EXPECT_EQ(reader.lastSource(), QStringLiteral("none")) << "left as it was";
}

// A role that cannot be read (a call that timed out) may hide a password field: the field is
// taken for one, and its text is not read.
TEST_F(AccessibilityContextTest, AFieldWhoseRoleCannotBeReadIsTakenForAPasswordField)
{
    struct Case {
        const char *name;
        QString identifier;
        QString kind;
    };
    for (const Case &c : std::vector<Case>{{"editor", "editor", "text"}, {"terminal", "kitty", "terminal"}}) {
        SCOPED_TRACE(c.name);
        ContextRig t;
        t.setFront(c.identifier);
        auto e = field(QStringLiteral("hunter2"));
        e.describeError = AccessError::cannotComplete;
        t.focusField(e);
        const AppContext context = t.reader.current();
        EXPECT_TRUE(context.isSecureField);
        EXPECT_EQ(context.fieldKind, c.kind);
        EXPECT_TRUE(context.focusedField);
        EXPECT_FALSE(context.textBeforeCursor);
        EXPECT_FALSE(context.textAfterCursor);
        EXPECT_TRUE(t.accessibility.calls().filter(QStringLiteral("read ")).isEmpty());
    }
}

TEST_F(AccessibilityContextTest, APasswordManagerIsNeverRead)
{
    setFront(QStringLiteral("keepassxc"));
    focusField(field(QStringLiteral("my notes")));
    const AppContext context = reader.current();
    EXPECT_EQ(context.fieldKind, QStringLiteral("field"));
    EXPECT_TRUE(context.focusedField);
    EXPECT_FALSE(context.textBeforeCursor);
    EXPECT_FALSE(context.textAfterCursor);
    EXPECT_TRUE(accessibility.calls().filter(QStringLiteral("read ")).isEmpty());
}

TEST_F(AccessibilityContextTest, TextAroundTheCaret)
{
    struct Case {
        const char *name;
        FakeAccessibility::Element element;
        std::optional<QString> before;
        std::optional<QString> after;
        QString source;
    };
    auto make = [](QString text, qsizetype caret, auto adjust) {
        auto e = field(text, caret);
        adjust(e);
        return e;
    };
    const QString thousand = QString(600, QLatin1Char('a')) + QString(400, QLatin1Char('b'));
    const QString longAfter = QString(40, QLatin1Char('c')) + QStringLiteral("dddd");
    const std::vector<Case> cases = {
        {"empty field", field(QString()), QString(), QString(), "empty"},
        {"placeholder only", make("Search", 0, [](auto &e) { e.showsPlaceholder = true; }), QString(), QString(),
         "empty"},
        {"caret after 1000 characters", field(thousand + longAfter, 1000), QString(400, QLatin1Char('b')),
         QString(40, QLatin1Char('c')), "range+own"},
        {"caret at the very end", field(QStringLiteral("done")), QStringLiteral("done"), QString(), "range+own"},
        {"start of a wrapped line", make("firstsecond", 5, [](auto &e) { e.wrapStarts = {5}; }),
         QStringLiteral("first\n"), QStringLiteral("second"), "range+own"},
        {"start of a wrapped line after a blank", make("first second", 6, [](auto &e) { e.wrapStarts = {6}; }),
         QStringLiteral("first "), QStringLiteral("second"), "range+own"},
        {"start of a line unknown", make("firstsecond", 5, [](auto &e) { e.reportsLines = false; }),
         QStringLiteral("first"), QStringLiteral("second"), "range+own"},
        {"no caret", make("text", 0, [](auto &e) { e.caretKnown = false; }), std::nullopt, std::nullopt, "no-caret"},
        {"no text", make("text", 0, [](auto &e) { e.hasText = false; }), std::nullopt, std::nullopt, "none"},
        {"selection", make("pick this word", 5, [](auto &e) { e.selectionEnd = 9; }), QStringLiteral("pick "),
         QStringLiteral(" word"), "range+own"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig t;
        const int id = t.focusField(c.element);
        const auto text = t.reader.textAroundCursor(t.accessibility.handle(id), 400, 40);
        EXPECT_EQ(text.before, c.before);
        EXPECT_EQ(text.after, c.after);
        EXPECT_EQ(t.reader.lastSource(), c.source);
    }
}

TEST_F(AccessibilityContextTest, WithoutTheBusOnlyTheApplicationAndItsWindowAreKnown)
{
    focusField(field(QStringLiteral("Hello")));
    frontApp.setCurrent(
        FrontApplication{kPid, QStringLiteral("editor"), QStringLiteral("editor-class"), {}, 0x3a00007});
    accessibility.setTrusted(false);
    AppContext expected;
    expected.bundleIdentifier = QStringLiteral("editor");
    expected.appName = QStringLiteral("editor-class");
    expected.window = 0x3a00007;
    EXPECT_EQ(reader.current(), expected);

    frontApp.setCurrent(std::nullopt);
    EXPECT_EQ(reader.current(), AppContext());
}

TEST_F(AccessibilityContextTest, AJustUnlockedBrowserGetsAtMostFourLooks)
{
    setFront(QStringLiteral("chrome"));
    FakeAccessibility::Element pane;
    pane.hasText = false; // the tree is not built yet
    focusField(pane);
    const AppContext context = reader.current();
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(4, 50ms));
    EXPECT_TRUE(context.focusedField);
    EXPECT_EQ(accessibility.calls().filter(QStringLiteral("expose ")),
              QStringList{QStringLiteral("expose 42 AXManualAccessibility")});

    pauses.clear();
    reader.current(); // asked already: no waiting
    EXPECT_TRUE(pauses.empty());
}

TEST_F(AccessibilityContextTest, AnUnlockedBrowserStopsWaitingOnceItsFieldShowsText)
{
    setFront(QStringLiteral("chrome"));
    focusField(field(QStringLiteral("typed")));
    const AppContext context = reader.current();
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(context.textBeforeCursor, QStringLiteral("typed"));
}

} // namespace
} // namespace ravlo
