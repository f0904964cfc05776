#pragma once

#include <QString>

#include <optional>

namespace ravlo {

// Adapts a finished transcript to the field it will be typed into: spoken "new line" and
// "new paragraph" become line breaks, typography is made plain for terminals and code
// editors, a blank is put before the text and after it where the surrounding text needs one,
// and a continuation word (And, But, However...) that starts the transcript loses its capital
// when the sentence before the caret is not finished. A pure function; safe from any thread.
//
// Characters are user-perceived characters (grapheme clusters).
class TextFormatter {
public:
    // What is known about the field at the caret.
    struct Context {
        // "terminal", "code", "email", "chat", "document", "field", "text" or "password".
        std::optional<QString> fieldKind;
        std::optional<QString> textBeforeCursor;
        std::optional<QString> textAfterCursor;
    };

    TextFormatter() = delete;

    // The text to type for `text` in `context`; with `applyCommands`, the spoken commands are
    // applied. A transcript of only white space gives the empty string.
    static QString format(const QString &text, const Context &context, bool applyCommands);

private:
    static QString applySpokenCommands(const QString &text);
    static QString plainTypography(const QString &text);
    static QString withoutEndFullStops(const QString &text);
    static QString joinToPreceding(const QString &text, const std::optional<QString> &before);
    static QString lowerContinuationWord(const QString &text);
    static bool needsSpaceBefore(const QString &text, const QString &last);
    static bool needsSpaceAfter(const QString &text, const std::optional<QString> &after);

    static bool isContinuationWord(const QString &word);
    static bool opensSomething(const QString &character);
    static bool glued(const QString &character);
    static bool endsSentence(const QString &character);
};

} // namespace ravlo
