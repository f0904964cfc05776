#pragma once

#include "clipboard/Clipboard.h"
#include "keys/PasteKeys.h"
#include "outcome/Outcome.h"
#include "tasks/SerialWork.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class Accessibility;
class AccessibilityUnlock;
class AccessibilityWriter;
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
// Under `automatic` a paste follows a write through the bus only when the field, read after the
// write, shows that the text is not there (AccessibilityWriter::insert). A write whose outcome
// the field never tells, although it may have landed, is followed by nothing: the insertion is
// reported as not done, so that the text is never in the field twice.
//
// The paste is finished only when the target has taken it: on X11 the clipboard's owner
// serves every paste itself, so the injector sees the target ask for the text. The user's
// clipboard is put back just after that request, or, when no request comes, after
// kPasteDeadline, and that insertion is then reported as not done. A clipboard written by
// somebody else in the meantime is never overwritten.
//
// A password field, and a field whose role could not be read while the accessibility bus
// answers (a call that timed out: it may be a password field), are sensitive. The bus never
// writes into one, and the clipboard would hold the text for every program on the display to
// read, so the text is typed with keys (Keys::postText), whatever the strategy. Only a text that
// keys cannot type (one with a line break or a tab) is pasted, and not under `accessibility`;
// the clipboard then serves it to the focused program alone (Clipboard::writeSecretText) and is
// put back kRestoreAfterRequest after the target's request. Nothing is deleted from a sensitive
// field. Without an accessibility bus nothing can be told of the field, and pasting is the way
// in.
//
// Into a terminal (a terminal application in front, or a focused field whose role is
// "terminal") nothing but the paste keys is ever sent: text is pasted under `automatic` and
// `paste` and not typed under `accessibility`, and nothing is deleted. A terminal's paste keys
// are its own (PasteKeys: Ctrl+Shift+V, or Shift+Insert in the xterm family, which pastes the
// primary selection), so a terminal paste puts the text on the primary selection as well as on the
// clipboard, and puts both back afterwards: each selection once the target has asked either of
// them for the text (or at the deadline), unless somebody else has written to it since.
//
// Counts of characters are user-perceived characters (grapheme clusters); a deletion through
// the bus never splits one.
//
// GUI thread only, and nothing here waits: the bus calls and the look at the front application
// run on Pool::context (AccessibilityWriter), the work of one call after that of the calls
// before it, and their outcome comes back to the GUI thread, where the clipboard and the keys
// are used. Every future finishes on the GUI thread; it is cancelled when the injector is
// destroyed before its work came back.
class TextInjector : public QObject {
    Q_OBJECT
public:
    // How text is put into the field: the insertion setting (the settings store it by name).
    enum class Strategy : quint8 { automatic, accessibility, paste };

    // What became of an insertion.
    enum class Insertion : quint8 {
        inserted,    // the bus confirmed the write, the keys were typed, or the target took the
                     // paste
        notInserted, // an empty text, a refused write without fallback, keys that could not be
                     // posted, a paste not taken within kPasteDeadline, or a write through
                     // the bus that answered late and was never confirmed or denied
    };

    // What a deletion took out of the field, in characters.
    struct Deletion {
        qsizetype characters = 0;
        // False when the bus took the deletion but the field did not confirm it (its text could
        // not be read back, or its caret did not seem to move): `characters` is then what the
        // bus was asked to delete, which may have left the field or not. Either way no key
        // follows a deletion the bus took, so nothing is ever deleted twice.
        bool confirmed = true;
        friend bool operator==(const Deletion &, const Deletion &) = default;
    };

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
    // How many reads, each waiting up to kLateAnswerTimeout, may confirm a write through the bus
    // that answered late or whose confirming read failed. An application that has not answered
    // for half a minute is hung: the user, who waits for the text meanwhile, is better served
    // by the text on the clipboard than by a paste that may put it in twice.
    static constexpr int kMaxConfirmingReads = 30;
    // How long a paste may wait for the target to ask for the text.
    static constexpr std::chrono::milliseconds kPasteDeadline{5000};
    // After the target asked, how long the pasted text stays for any further format it asks.
    static constexpr std::chrono::milliseconds kRestoreAfterRequest{200};
    static_assert(kRestoreAfterRequest <= std::chrono::seconds(1), "a secret stays at most 1 s after its paste");

    // Canonical key code of the deletion key (the paste keys are PasteKeys').
    static constexpr quint16 kKeyBackspace = 51;

    // Every layer, the unlock and the clock must outlive the injector and the bus work it
    // started (Pool::context).
    TextInjector(Accessibility &accessibility, Clipboard &clipboard, FrontApp &frontApp, Keys &keys,
                 AccessibilityUnlock &unlock, Clock &clock, QObject *parent = nullptr);
    ~TextInjector() override;

    // Whether the focused field is sensitive: a password field, or one whose role could not be
    // read although the bus answers.
    QFuture<bool> focusedFieldIsSensitive();

    // Types `text` into the focused field. The future finishes with `inserted` once the text
    // is believed to be in the field: the bus confirmed the write, the keys were typed, or the
    // target took the paste (when it asks for the text). Under `automatic`, lastPath() tells the
    // way taken; lastFieldSensitive() whether the field was sensitive.
    QFuture<Insertion> insert(const QString &text, Strategy strategy);

    // Deletes up to `characters` characters before the caret; the future finishes with what
    // was deleted (0 characters: none, for a count of 0 or less or a failure). Through the bus
    // at most kMaxAccessibilityDeletion, with Backspace at most kMaxBackspaces, so a caller
    // consumes its record of typed text by the count that comes back, not by the one it asked.
    // Backspace is used only where the bus is not (web content, a Chromium browser or an
    // Electron application) or where it deleted nothing: it refused, or it answered too late and
    // the text before the caret then read unchanged.
    QFuture<Deletion> deleteBackward(qsizetype characters, Strategy strategy);

    // Pastes `text` without saving or restoring the clipboard (the caller saved it). The future
    // finishes with true when the keys were posted (lastLivePaste() is set by then), false for
    // a password field or keys that could not be posted. Into a terminal the primary selection
    // holds the text as well, and the injector puts it back itself, as after insert().
    QFuture<bool> pasteKeepingClipboard(const QString &text);

    PasteboardSnapshot snapshotPasteboard();
    // Puts `snapshot` back, unless the clipboard changed since it read `changeCount`.
    void restorePasteboard(const PasteboardSnapshot &snapshot, quint64 changeCount);

    // "none", "paste (web)", "accessibility", "accessibility, answered late", "paste",
    // "paste, after a late answer", "keys" (a sensitive field), "none, the field did not answer"
    // (a write that answered late and was never confirmed or denied: not inserted, and no paste
    // followed): the way of the last insertion under `automatic`.
    QString lastPath() const { return lastPath_; }
    // Whether the field of the last insertion was sensitive (known once its future finished).
    bool lastFieldSensitive() const { return lastFieldSensitive_; }
    // Whether the field answered the last bus write too late.
    bool answeredLate() const { return answeredLate_; }
    // The clipboard's change count just after the last pasteKeepingClipboard() filled it.
    quint64 lastLivePaste() const { return lastLivePaste_; }

private:
    struct HeldSelection;
    struct PendingPaste;
    using InsertionPromise = std::shared_ptr<QPromise<Insertion>>;

    // Types `text` with keys; not inserted when the keys fail (part of it may have gone in).
    Insertion typeWithKeys(const QString &text);
    // `secret`: the clipboard serves the text to the focused program alone.
    void paste(const QString &text, PasteChord chord, bool terminal, bool secret, const InsertionPromise &promise);
    // The selections a paste puts its text on: the clipboard, and for a terminal the primary
    // selection too (when the desktop has one).
    std::vector<Clipboard *> selectionsFor(bool terminal);
    // Puts `text` on `selections`, concealed (and `secret`), and returns what each held before.
    // A paste still pending is settled as not taken; what it saved is carried over for a
    // selection that still holds its text, and put back now on a selection this paste does not
    // use.
    std::vector<HeldSelection> takeOver(const std::vector<Clipboard *> &selections, const QString &text, bool secret);
    // Waits for the target to ask for the text (or for the deadline); `promise` may be null.
    void holdUntilRead(std::vector<HeldSelection> held, const InsertionPromise &promise);
    // The chord's keys. Releases whatever it pressed when a key fails.
    bool postPaste(PasteChord chord);
    // Posts `count` Backspace pairs; returns how many went out.
    qsizetype postBackspaces(qsizetype count);
    // A press and release of `code`; the release is tried again when it fails, so that no key
    // is left held down.
    Outcome<> postKeyPress(quint16 code);

    void watch(Clipboard &selection);
    void textRequested(Clipboard &selection, quint64 changeCount);
    void selectionChanged(Clipboard &selection, quint64 changeCount);
    void restoreAfterRequest();
    void pasteDeadlinePassed();
    // Ends the pending paste with `taken` (when not reported yet) and forgets it; returns the
    // selections it held.
    std::vector<HeldSelection> settlePending(bool taken);

    std::shared_ptr<const AccessibilityWriter> writer_;
    Clipboard &clipboard_;
    Keys &keys_;
    Timer *deadlineTimer_;
    Timer *restoreTimer_;
    std::unique_ptr<PendingPaste> pending_;
    SerialWork bus_{Pool::context}; // the bus work of the calls, in their order

    QString lastPath_ = QStringLiteral("none");
    bool answeredLate_ = false;
    bool lastFieldSensitive_ = false;
    quint64 lastLivePaste_ = 0;
};

} // namespace ravlo
