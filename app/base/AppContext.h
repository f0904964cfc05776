#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// The handle of the element that had the keyboard focus when the context was read. The
// accessibility layer defines and fills it; everyone else only holds and passes it on (the
// correction watch observes it after an insertion).
struct FocusedField;

// Where a dictation is written: the front application, its window, the text around the caret
// and the kind of field. A value record: copying it copies the texts and shares the focused
// element's handle, so it may be passed between threads. An empty context (the default) has
// every optional field unset, isSecureField false and no focused field.
struct AppContext {
    std::optional<QString> bundleIdentifier; // application identifier of the front application
    std::optional<QString> appName;          // its user-visible name
    std::optional<QString> windowTitle;      // title of its focused window
    quint64 window = 0;                      // X11 id of its active window; 0 when unknown
    std::optional<QString> textBeforeCursor; // field text just before the caret (at most 400 characters)
    std::optional<QString> textAfterCursor;  // field text just after the caret (at most 40 characters)
    // "password", "terminal", "code", "email", "chat", "document", "field" or "text".
    std::optional<QString> fieldKind;
    // The focused element is a secure (password) text field, or one whose role could not be
    // read on a bus that answers (taken for one).
    bool isSecureField = false;
    std::shared_ptr<const FocusedField> focusedField; // null when no element had the focus

    // Field by field; two contexts share a focused field only when they hold the same handle.
    bool operator==(const AppContext &) const = default;
};

} // namespace ravlo
