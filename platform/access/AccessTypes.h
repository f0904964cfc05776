#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace ravlo {

// Offsets into an element's text are the element's own: what its application counts (UTF-16
// units for Qt programs, code points for the others). Accessibility::offsetLength() says how
// many of them a string spans; never add string lengths to offsets directly.

// A range of an element's text, from `start` up to (not including) `end`.
struct TextRange {
    qint64 start = 0;
    qint64 end = 0;

    qint64 length() const { return end - start; }
    bool isEmpty() const { return end == start; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// What an element says about itself.
struct ElementDescription {
    QString role;            // the bus's role name: "text", "entry", "password text", "document web"...
    bool hasText = false;    // it shows a text that can be read (when not secure)
    bool editable = false;   // its text can be changed (editable, and offers text editing)
    bool secure = false;     // a password field
    bool focused = false;    // it has the keyboard focus
    bool multiLine = false;  // it holds several lines (a text area)
    bool singleLine = false; // it holds one line (a text field)
};

// The text just around an element's caret, read in one go.
struct CaretText {
    qint64 characterCount = 0;       // length of the whole text, in element offsets
    std::optional<qint64> caret;     // where the selection starts (or the caret is); none: no caret
    qint64 selectionEnd = 0;         // where the selection ends (the caret when nothing is selected)
    QString before;                  // at most the asked number of characters just before the caret
    QString after;                   // at most the asked number of characters just after the selection
    std::optional<bool> atLineStart; // the caret is at the start of a line; none: not said
    bool showsPlaceholder = false;   // the field holds only its placeholder text
};

// The whole text of an element with its caret and selection, read in one go. Unlike the
// element's own offsets, `caret` and `selected` are UTF-16 positions in `text`.
struct FieldText {
    QString text;
    qsizetype caret = 0;    // where the selection starts (the caret); the text's end when none is shown
    qsizetype selected = 0; // length of the selection in UTF-16 units; 0 when nothing is selected
    friend bool operator==(const FieldText &, const FieldText &) = default;
};

// The application that holds the focused window.
struct FocusedApplication {
    QString name; // its name on the accessibility bus
    qint64 pid = 0;
};

} // namespace ravlo
