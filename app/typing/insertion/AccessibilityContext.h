#pragma once

#include "base/AppContext.h"

#include <QMutex>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace ravlo {

class Accessibility;
class AccessibleElement;
class AccessibilityUnlock;
class FrontApp;
struct FrontApplication;

// Reads what the front application and its focused field say about themselves, through the
// accessibility bus, at the start of a dictation: the application's identifier and name, the
// focused window's title, the kind of field, whether it is a password field, and the text just
// before and after the caret.
//
// current() runs on a background thread and blocks on the bus (each answer bounded by the
// bus layer's 250 ms); it touches no GUI-thread state. lastSource() may be read from any
// thread; a reader sees the method of the last read that finished.
class AccessibilityContext {
public:
    // Blocks the calling (background) thread for the given time; tests pass one that records.
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    struct TextAround {
        std::optional<QString> before;
        std::optional<QString> after;
        friend bool operator==(const TextAround &, const TextAround &) = default;
    };

    // Limits of current(), in characters (grapheme clusters).
    static constexpr int kCharactersBefore = 400;
    static constexpr int kCharactersAfter = 40;
    // A just-unlocked application gets up to this many looks, this far apart, to build its tree.
    static constexpr int kUnlockAttempts = 4;
    static constexpr std::chrono::milliseconds kUnlockPause{50};

    // Applications whose fields are never read (password managers and keyrings), by identifier.
    static const QSet<QString> &sensitiveBundleIdentifiers();
    // The field kind an application implies ("terminal", "code", "email", "chat"), or none:
    // by its identifier, and for a terminal also by its WM_CLASS class (PasteKeys' table).
    static std::optional<QString> fieldKindOf(const FrontApplication &front);

    // The layers and the unlock must outlive the context reader.
    AccessibilityContext(FrontApp &frontApp, Accessibility &accessibility, AccessibilityUnlock &unlock,
                         Sleep sleep = defaultSleep());

    // The context of the front application's focused field. Without a front application every
    // field is absent; without the bus only the identifier, name and window are filled. A field
    // whose role could not be read is taken for a password field (isSecureField). The texts stay
    // absent for a password field and for the sensitive applications.
    AppContext current();

    // The text before and after the caret of `element`, at most `before` and `after`
    // characters, and sets lastSource(): "empty" (an empty field, or one showing only its
    // placeholder: two empty texts), "no-caret" (a text but no caret: both absent), "none" (no
    // readable text: both absent), or "range+own" (read around the caret). When the caret
    // starts a line and the text before it does not end in white space, the text before ends
    // with a line feed.
    TextAround textAroundCursor(const AccessibleElement &element, int before, int after);

    // How the last textAroundCursor() got its answer (initially "none").
    QString lastSource() const;

    static Sleep defaultSleep();

private:
    AccessibleElement waitForUnlockedTree(qint64 pid, AccessibleElement focused);
    void setLastSource(const QString &source);

    FrontApp &frontApp_;
    Accessibility &accessibility_;
    AccessibilityUnlock &unlock_;
    const Sleep sleep_;
    mutable QMutex mutex_;
    QString lastSource_ = QStringLiteral("none");
};

} // namespace ravlo
