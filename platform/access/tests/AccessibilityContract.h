#pragma once

// What every accessibility backend must do, run against the scripted fake and against AT-SPI.
// A backend comes with a program in front whose window holds four fields: a line field, a text
// area, a password field and a read-only line field. The test sets a field's text and caret
// as a user would, and reads back what the program holds after the backend changed it.
//
// Positions given to and read from the program are UTF-16 positions; the contract converts
// them to the element's offsets with offsetLength(), as callers must.

#include "access/Accessibility.h"
#include "testing/ProblemText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ravlo::testing {

enum class Field { line, plain, secret, fixed };

inline const char *nameOf(Field field)
{
    switch (field) {
    case Field::line:
        return "line";
    case Field::plain:
        return "plain";
    case Field::secret:
        return "secret";
    case Field::fixed:
        return "fixed";
    }
    return "?";
}

struct AccessibilityUnderTest {
    Accessibility &accessibility;
    // The program that holds the fields, as the bus names it, and its window's title.
    FocusedApplication program;
    QString windowTitle;
    // Gives `field` the keyboard focus, with `text`, and selects its UTF-16 positions from
    // `start` to `end` (equal: the caret there). True once the backend can see it so.
    std::function<bool(Field field, const QString &text, int start, int end)> prepare;
    // What `field` holds now and where its caret is (UTF-16 position), as the program shows it.
    std::function<QString(Field field)> textOf;
    std::function<int(Field field)> caretOf;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

// A process id that no program has (above the largest the kernel gives).
inline constexpr qint64 kNoSuchPid = 4194305;

const QString kThumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone: 4 UTF-16 units

// The focused element after `field` was prepared with `text` and the caret at its end.
inline AccessibleElement focusOn(AccessibilityUnderTest &t, Field field, const QString &text = {})
{
    if (!t.prepare(field, text, int(text.size()), int(text.size()))) {
        ADD_FAILURE() << "the backend never saw " << nameOf(field) << " focused";
        return {};
    }
    return t.accessibility.focusedElement(t.program.pid);
}

// The focused application and window, the focused element, what it says of itself, its
// ancestors.
inline void checkFocusAndDescriptions(AccessibilityUnderTest t)
{
    Accessibility &a = t.accessibility;
    EXPECT_TRUE(a.isTrusted());
    const std::optional<FocusedApplication> app = a.focusedApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->pid, t.program.pid);
    EXPECT_EQ(app->name, t.program.name);
    EXPECT_EQ(a.windowTitle(t.program.pid), t.windowTitle);
    EXPECT_EQ(a.windowTitle(kNoSuchPid), std::nullopt);
    EXPECT_TRUE(a.focusedElement(kNoSuchPid).isNull());

    // Whether a field says it holds one line is up to its program (Qt's line fields do not):
    // only a text area must say it holds several.
    struct Case {
        Field field;
        QString role;
        bool secure, multiLine;
    };
    const std::vector<Case> cases = {
        {Field::line, "text", false, false},
        {Field::plain, "text", false, true},
        {Field::secret, "password text", true, false},
    };
    AccessibleElement previous;
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.field));
        const AccessibleElement element = focusOn(t, c.field, QStringLiteral("some text"));
        ASSERT_FALSE(element.isNull());
        EXPECT_EQ(element, a.focusedElement(t.program.pid)) << "asked again, the same element";
        EXPECT_FALSE(element == previous);
        const Outcome<ElementDescription> description = a.describe(element);
        ASSERT_TRUE(description.ok()) << description.error().text.toStdString();
        EXPECT_EQ(description->role, c.role);
        EXPECT_TRUE(description->focused);
        EXPECT_TRUE(description->editable);
        EXPECT_EQ(description->secure, c.secure);
        EXPECT_EQ(description->multiLine, c.multiLine);
        if (c.multiLine) {
            EXPECT_FALSE(description->singleLine);
        }
        if (c.field != Field::secret) {
            EXPECT_TRUE(description->hasText);
        }
        if (!previous.isNull()) {
            const Outcome<ElementDescription> before = a.describe(previous);
            ASSERT_TRUE(before.ok());
            EXPECT_FALSE(before->focused) << "the focus moved on";
        }
        previous = element;
    }

    // The ancestors end at the application, below which nothing is.
    AccessibleElement top = a.parent(previous);
    ASSERT_FALSE(top.isNull());
    for (int depth = 0; depth < 50; ++depth) {
        const AccessibleElement up = a.parent(top);
        if (up.isNull())
            break;
        top = up;
    }
    const Outcome<ElementDescription> application = a.describe(top);
    ASSERT_TRUE(application.ok());
    EXPECT_EQ(application->role, QStringLiteral("application"));
    EXPECT_FALSE(application->hasText);
}

// The caret, the selection and the characters around them, cut at whole characters.
inline void checkTextAroundTheCaret(AccessibilityUnderTest t)
{
    Accessibility &a = t.accessibility;
    struct Case {
        const char *name;
        Field field;
        QString text;
        int start, end; // UTF-16 positions of the selection (equal: the caret)
        int maxBefore, maxAfter;
        QString before, after;
        bool atLineStart;
    };
    const std::vector<Case> cases = {
        {"inside a line", Field::line, "Hello world", 5, 5, 3, 4, "llo", " wor", false},
        {"at the start", Field::line, "Hello world", 0, 0, 5, 5, "", "Hello", true},
        {"at the end", Field::line, "Hello world", 11, 11, 5, 5, "world", "", false},
        {"more asked than there is", Field::line, "Hi there", 2, 2, 50, 50, "Hi", " there", false},
        {"nothing asked", Field::line, "Hello world", 5, 5, 0, 0, "", "", false},
        {"an empty field", Field::line, "", 0, 0, 5, 5, "", "", true},
        {"a selection", Field::line, "Hello big world", 6, 9, 10, 3, "Hello ", " wo", false},
        {"wide characters", Field::line, "ok" + kThumb + "!", 6, 6, 1, 1, kThumb, "!", false},
        {"a combining accent", Field::line, QString::fromUtf8("cafe\xCC\x81s"), 5, 5, 1, 1,
         QString::fromUtf8("e\xCC\x81"), "s", false},
        {"a new line of a text area", Field::plain, "one\ntwo", 4, 4, 10, 10, "one\n", "two", true},
        {"inside a text area's line", Field::plain, "one\ntwo", 5, 5, 2, 2, "\nt", "wo", false},
        {"a read-only field", Field::fixed, "fixed text", 5, 5, 5, 5, "fixed", " text", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(t.prepare(c.field, c.text, c.start, c.end));
        const AccessibleElement element = a.focusedElement(t.program.pid);
        const Outcome<CaretText> read = a.textAroundCaret(element, c.maxBefore, c.maxAfter);
        ASSERT_TRUE(read.ok()) << read.error().text.toStdString();
        EXPECT_EQ(read->characterCount, a.offsetLength(element, c.text));
        EXPECT_EQ(read->caret, a.offsetLength(element, c.text.left(c.start)));
        EXPECT_EQ(read->selectionEnd, a.offsetLength(element, c.text.left(c.end)));
        EXPECT_EQ(read->before, c.before);
        EXPECT_EQ(read->after, c.after);
        if (read->atLineStart) { // a backend may not know
            EXPECT_EQ(*read->atLineStart, c.atLineStart);
        }
        EXPECT_FALSE(read->showsPlaceholder);
    }
    const AccessibleElement element = focusOn(t, Field::line);
    EXPECT_EQ(a.offsetLength(element, kThumb), a.offsetLength(element, QStringLiteral("ab")) * 2)
        << "both count a character outside the basic plane as two UTF-16 units or as one code point";
}

// The whole text with the caret and the selection as UTF-16 positions in it, whatever the
// element counts; a text longer than asked is not read.
inline void checkWholeText(AccessibilityUnderTest t)
{
    Accessibility &a = t.accessibility;
    struct Case {
        const char *name;
        Field field;
        QString text;
        int start, end; // UTF-16 positions of the selection (equal: the caret)
    };
    const std::vector<Case> cases = {
        {"a caret inside a line", Field::line, "Hello world", 5, 5},
        {"a selection", Field::line, "Hello big world", 6, 9},
        {"after wide characters", Field::line, "ok" + kThumb + "!" + kThumb, 6, 7},
        {"an empty field", Field::line, "", 0, 0},
        {"a text area", Field::plain, "one\ntwo\n\nthree", 8, 8},
        {"a read-only field", Field::fixed, "fixed text", 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(t.prepare(c.field, c.text, c.start, c.end));
        const AccessibleElement element = a.focusedElement(t.program.pid);
        const Outcome<FieldText> read = a.wholeText(element, 1000);
        ASSERT_TRUE(read.ok()) << read.error().text.toStdString();
        EXPECT_EQ(read.value(), (FieldText{c.text, c.start, c.end - c.start}));
    }

    const AccessibleElement line = focusOn(t, Field::line, QStringLiteral("twelve chars"));
    EXPECT_TRUE(a.wholeText(line, a.offsetLength(line, QStringLiteral("twelve chars"))).ok());
    const Outcome<FieldText> tooLong = a.wholeText(line, a.offsetLength(line, QStringLiteral("twelve char")));
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().code, AccessError::failure);

    const AccessibleElement secret = focusOn(t, Field::secret, QStringLiteral("hunter2"));
    const Outcome<FieldText> hidden = a.wholeText(secret, 1000);
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.error().code, AccessError::secureField);
}

// Insertion at the caret (over the selection), deletion and replacement, as the program then
// holds them.
inline void checkEditing(AccessibilityUnderTest t)
{
    Accessibility &a = t.accessibility;
    enum class Edit { insert, remove, set };
    struct Case {
        const char *name;
        Field field;
        QString text;
        int start, end;
        Edit edit;
        QString argument; // inserted or set text
        int from, to;     // deleted UTF-16 positions
        QString expected;
        int caretAfter; // UTF-16 position; -1: not promised
    };
    const std::vector<Case> cases = {
        {"insert inside a line", Field::line, "Hello world", 5, 5, Edit::insert, ",", 0, 0, "Hello, world", 6},
        {"insert into an empty line", Field::line, "", 0, 0, Edit::insert, "Hi", 0, 0, "Hi", 2},
        {"insert over the selection", Field::line, "Hello big world", 6, 9, Edit::insert, "small", 0, 0,
         "Hello small world", 11},
        {"insert wide characters", Field::line, "ok!", 2, 2, Edit::insert, kThumb, 0, 0, "ok" + kThumb + "!", 6},
        {"insert lines into a text area", Field::plain, "first\nthird", 6, 6, Edit::insert, "second\n", 0, 0,
         "first\nsecond\nthird", 13},
        {"delete inside a line", Field::line, "Hello, world", 12, 12, Edit::remove, {}, 5, 6, "Hello world", 5},
        {"delete a wide character", Field::line, "ok" + kThumb + "!", 7, 7, Edit::remove, {}, 2, 6, "ok!", 2},
        {"delete across lines", Field::plain, "one\ntwo\nthree", 0, 0, Edit::remove, {}, 3, 7, "one\nthree", 3},
        {"replace a line", Field::line, "old text", 3, 3, Edit::set, "new", 0, 0, "new", -1},
        {"replace a text area", Field::plain, "old\ntext", 0, 0, Edit::set, "new\nlines", 0, 0, "new\nlines", -1},
        {"empty a line", Field::line, "old", 3, 3, Edit::set, "", 0, 0, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(t.prepare(c.field, c.text, c.start, c.end));
        const AccessibleElement element = a.focusedElement(t.program.pid);
        Outcome<> changed;
        switch (c.edit) {
        case Edit::insert:
            changed = a.insertAtCaret(element, c.argument);
            break;
        case Edit::remove:
            changed = a.deleteText(element, a.offsetLength(element, c.text.left(c.from)),
                                   a.offsetLength(element, c.text.left(c.to)));
            break;
        case Edit::set:
            changed = a.setText(element, c.argument);
            break;
        }
        EXPECT_EQ(problemText(changed), std::nullopt);
        EXPECT_TRUE(t.waitUntil([&] { return t.textOf(c.field) == c.expected; }))
            << "holds " << t.textOf(c.field).toStdString();
        if (c.caretAfter >= 0) {
            EXPECT_EQ(t.caretOf(c.field), c.caretAfter) << "the caret after the change";
        }
    }
}

// A password field: described as one, and never read nor written.
inline void checkThePasswordFieldIsNeverTouched(AccessibilityUnderTest t)
{
    Accessibility &a = t.accessibility;
    const AccessibleElement secret = focusOn(t, Field::secret, QStringLiteral("hunter2"));
    ASSERT_FALSE(secret.isNull());
    const Outcome<ElementDescription> description = a.describe(secret);
    ASSERT_TRUE(description.ok());
    EXPECT_TRUE(description->secure);
    EXPECT_EQ(AccessError::of(a.textAroundCaret(secret, 5, 5)), AccessError::secureField);
    EXPECT_EQ(AccessError::of(a.textAroundCaret(secret, 0, 0)), AccessError::secureField);
    EXPECT_EQ(AccessError::of(a.insertAtCaret(secret, QStringLiteral("x"))), AccessError::secureField);
    EXPECT_EQ(AccessError::of(a.deleteText(secret, 0, 3)), AccessError::secureField);
    EXPECT_EQ(AccessError::of(a.setText(secret, QStringLiteral("changed"))), AccessError::secureField);
    EXPECT_EQ(t.textOf(Field::secret), QStringLiteral("hunter2"));
    EXPECT_EQ(t.caretOf(Field::secret), 7);
}

// The failures the interface names: an empty handle, an element without text, offsets that
// make no range, and requests to show text.
inline void checkRefusals(AccessibilityUnderTest t)
{
    Accessibility &a = t.accessibility;
    const AccessibleElement none;
    EXPECT_EQ(AccessError::of(a.describe(none)), AccessError::illegalArgument);
    EXPECT_EQ(AccessError::of(a.textAroundCaret(none, 5, 5)), AccessError::illegalArgument);
    EXPECT_EQ(AccessError::of(a.insertAtCaret(none, QStringLiteral("x"))), AccessError::illegalArgument);
    EXPECT_EQ(AccessError::of(a.deleteText(none, 0, 1)), AccessError::illegalArgument);
    EXPECT_EQ(AccessError::of(a.setText(none, QStringLiteral("x"))), AccessError::illegalArgument);
    EXPECT_TRUE(a.parent(none).isNull());

    // The field's parent shows no text.
    const AccessibleElement line = focusOn(t, Field::line, QStringLiteral("kept"));
    ASSERT_FALSE(line.isNull());
    const AccessibleElement container = a.parent(line);
    ASSERT_FALSE(container.isNull());
    const Outcome<ElementDescription> description = a.describe(container);
    ASSERT_TRUE(description.ok());
    EXPECT_FALSE(description->hasText);
    EXPECT_FALSE(description->editable);
    EXPECT_EQ(AccessError::of(a.textAroundCaret(container, 5, 5)), AccessError::attributeUnsupported);
    EXPECT_EQ(AccessError::of(a.insertAtCaret(container, QStringLiteral("x"))), AccessError::attributeUnsupported);
    EXPECT_EQ(AccessError::of(a.setText(container, QStringLiteral("x"))), AccessError::attributeUnsupported);

    // Offsets that make no range.
    EXPECT_EQ(AccessError::of(a.deleteText(line, 3, 1)), AccessError::illegalArgument);
    EXPECT_EQ(AccessError::of(a.deleteText(line, -1, 2)), AccessError::illegalArgument);
    EXPECT_EQ(t.textOf(Field::line), QStringLiteral("kept"));

    // Requests to show text: the one this desktop can make is accepted; the other is refused;
    // a program that is not there is not found.
    EXPECT_EQ(problemText(a.exposeText(t.program.pid, QString::fromLatin1(Accessibility::kManualAccessibility))),
              std::nullopt);
    EXPECT_EQ(AccessError::of(a.exposeText(t.program.pid, QString::fromLatin1(Accessibility::kEnhancedUserInterface))),
              AccessError::attributeUnsupported);
    EXPECT_EQ(AccessError::of(a.exposeText(kNoSuchPid, QString::fromLatin1(Accessibility::kManualAccessibility))),
              AccessError::invalidElement);
}

// A read-only field: described as not editable, read, and not changed.
inline void checkAReadOnlyFieldIsLeftAlone(AccessibilityUnderTest t)
{
    Accessibility &a = t.accessibility;
    const AccessibleElement fixed = focusOn(t, Field::fixed, QStringLiteral("fixed"));
    ASSERT_FALSE(fixed.isNull());
    const Outcome<ElementDescription> description = a.describe(fixed);
    ASSERT_TRUE(description.ok());
    EXPECT_TRUE(description->hasText);
    EXPECT_FALSE(description->editable);
    EXPECT_TRUE(a.textAroundCaret(fixed, 5, 5).ok());
    EXPECT_EQ(AccessError::of(a.insertAtCaret(fixed, QStringLiteral("x"))), AccessError::attributeUnsupported);
    EXPECT_EQ(AccessError::of(a.deleteText(fixed, 0, 2)), AccessError::attributeUnsupported);
    EXPECT_EQ(AccessError::of(a.setText(fixed, QStringLiteral("x"))), AccessError::attributeUnsupported);
    EXPECT_EQ(t.textOf(Field::fixed), QStringLiteral("fixed"));
}

} // namespace ravlo::testing
