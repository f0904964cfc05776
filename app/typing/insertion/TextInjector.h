#pragma once

#include "clipboard/Clipboard.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {

class Accessibility;
class AccessibleElement;
class AccessibilityUnlock;
class Clock;
class FrontApp;
class Keys;
class Timer;

// Types a finished transcript into the focused field of the front application, and deletes
// characters before the caret for the spoken commands that remove dictated text. It writes
// either through the accessibility bus (replacing the field's selection with the text) or by
// pasting (the text on the clipboard, Ctrl+V, the user's clipboard put back afterwards). The
// insertion setting (Strategy) chooses, or leaves the choice to the injector.
//
// The paste is finished only when the target has taken it: on X11 the clipboard's owner
// serves every paste itself, so the injector sees the target ask for the text. The user's
// clipboard is put back just after that request, or, when no request comes, after
// kPasteDeadline, and that insertion is then reported as not done. A clipboard written by
// somebody else in the meantime is never overwritten.
//
// Nothing is typed into or deleted from a password field, whatever the strategy.
//
// Counts of characters are user-perceived characters (grapheme clusters); a deletion through
// the bus never splits one.
//
// GUI thread only. Bus calls block it, each bounded by the bus layer's timeouts.
class TextInjector : public QObject {
    Q_OBJECT
public:
    // How text is put into the field: the insertion setting (the settings store it by name).
    enum class Strategy : quint8 { automatic, accessibility, paste };

    // The user's clipboard as it was before a paste. Concealed content is never copied: the
    // snapshot then only says so, and a restore leaves the clipboard empty.
    struct PasteboardSnapshot {
        ClipboardContents items; // the content's formats, in order (empty: nothing held)
        bool concealed = false;
        friend bool operator==(const PasteboardSnapshot &, const PasteboardSnapshot &) = default;
    };
    // What the live typer keeps while it has pasted.
    struct SavedClipboard {
        PasteboardSnapshot snapshot;
    };

    static constexpr qsizetype kMaxAccessibilityDeletion = 1500; // characters per deleteBackward
    static constexpr qsizetype kMaxBackspaces = 250;             // key pairs per deleteBackward
    static constexpr int kMaxWebAncestors = 40;                  // elements examined for web content
    static constexpr std::chrono::milliseconds kLateAnswerTimeout{1000};
    // How long a paste may wait for the target to ask for the text.
    static constexpr std::chrono::milliseconds kPasteDeadline{5000};
    // After the target asked, how long the pasted text stays for any further format it asks.
    static constexpr std::chrono::milliseconds kRestoreAfterRequest{200};

    // Canonical key codes of the paste and deletion keys.
    static constexpr quint16 kKeyV = 9;
    static constexpr quint16 kKeyBackspace = 51;
    static constexpr quint16 kKeyControl = 59;
    static constexpr quint16 kKeyShift = 56;

    // Every layer, the unlock and the clock must outlive the injector.
    TextInjector(Accessibility &accessibility, Clipboard &clipboard, FrontApp &frontApp, Keys &keys,
                 AccessibilityUnlock &unlock, Clock &clock, QObject *parent = nullptr);
    ~TextInjector() override;

    // Types `text` into the focused field. The future finishes with true once the text is
    // believed to be in the field: the bus confirmed the write (at once), or the target took
    // the paste (when it asks for the text). It finishes with false for an empty text, a
    // refused write without fallback, keys that could not be posted, and a paste not taken
    // within kPasteDeadline. Under `automatic`, lastPath() tells the way taken.
    QFuture<bool> insert(const QString &text, Strategy strategy);

    // Deletes up to `characters` characters before the caret and returns how many were
    // really deleted (0: none, for a count of 0 or less or a failure). Through the bus at most
    // kMaxAccessibilityDeletion, with Backspace at most kMaxBackspaces, so a caller consumes
    // its record of typed text by the returned count, not by the one it asked for.
    qsizetype deleteBackward(qsizetype characters, Strategy strategy);

    // Pastes `text` without saving or restoring the clipboard (the caller saved it). True when
    // the keys were posted. Sets lastLivePaste().
    bool pasteKeepingClipboard(const QString &text);

    PasteboardSnapshot snapshotPasteboard();
    // Puts `snapshot` back, unless the clipboard changed since it read `changeCount`.
    void restorePasteboard(const PasteboardSnapshot &snapshot, quint64 changeCount);

    // Deletes up to `characters` characters before the caret through the bus; returns how many
    // were deleted (0: nothing, also for a selection or a caret at the start).
    qsizetype deleteViaAccessibility(qsizetype characters);

    // Whether the focused element lies in web content, and whether the front application is
    // a Chromium browser or an Electron application: both make typing use the clipboard and
    // deleting use Backspace.
    bool focusedIsWebContent();
    bool frontmostIsChromium();

    // "none", "paste (web)", "accessibility", "accessibility, answered late", "paste",
    // "paste, after a late answer": the way of the last insertion under `automatic`.
    QString lastPath() const { return lastPath_; }
    // Whether the field answered the last bus write too late.
    bool answeredLate() const { return answeredLate_; }
    // The clipboard's change count just after the last pasteKeepingClipboard() filled it.
    quint64 lastLivePaste() const { return lastLivePaste_; }

private:
    struct PendingPaste;

    bool insertViaAccessibility(const QString &text);
    QFuture<bool> insertViaPaste(const QString &text);
    // The focused element of the front application when the bus may be used; null otherwise.
    AccessibleElement focusedElement();
    // A password field has the focus: nothing is ever typed into it, by any way.
    bool focusedIsSecure();
    bool frontIsTerminal();
    // Ctrl+V (Ctrl+Shift+V in a terminal). Releases whatever it pressed when a key fails.
    bool postPaste();
    // Posts `count` Backspace pairs; returns how many went out.
    qsizetype postBackspaces(qsizetype count);
    bool postKeyPress(quint16 code);

    void textRequested(quint64 changeCount);
    void clipboardChanged(quint64 changeCount);
    void restoreAfterRequest();
    void pasteDeadlinePassed();
    // Ends the pending paste with `taken` (when not reported yet) and forgets it.
    void settlePending(bool taken);

    Accessibility &accessibility_;
    Clipboard &clipboard_;
    FrontApp &frontApp_;
    Keys &keys_;
    AccessibilityUnlock &unlock_;
    Clock &clock_;
    Timer *deadlineTimer_;
    Timer *restoreTimer_;
    std::unique_ptr<PendingPaste> pending_;

    QString lastPath_ = QStringLiteral("none");
    bool answeredLate_ = false;
    quint64 lastLivePaste_ = 0;
};

} // namespace ravlo
