#pragma once

#include "AccessibilityWriter.h"
#include "LiveTyper.h"

#include "access/AccessTypes.h"
#include "access/AccessibleElement.h"

#include <QString>

#include <optional>

namespace ravlo {

class Accessibility;
class AccessibilityUnlock;
class FrontApp;

// The live typer's work on the accessibility bus, for one field: finding the field at creation,
// the look at the front application, the window and the field before typing, the deletion of
// typed text through the bus, the writes and the caret read after them. Every call blocks its
// thread on the bus (each answer bounded by the element's timeout, 250 ms, or the deletion's
// TextInjector::kLateAnswerTimeout), so the typer runs them on Pool::context.
//
// The steps take the typer's state as a value and hand back the state they leave: the typer
// runs one step at a time and takes the result over on the GUI thread. Immutable after
// construction and safe from any thread; the layers must outlive it and every call in flight.
class LiveTyperBus {
public:
    using Route = LiveTyper::Route;

    // The field a typer types into, as creation found it; it never changes.
    struct Binding {
        qint64 pid = 0;            // the front application's process
        quint64 window = 0;        // the active X11 window (0: unknown)
        AccessibleElement element; // the focused element; null without a bus or a focused element
        Route route = Route::keystrokes;
        std::optional<qint64> caret; // where the caret is, in the element's offsets (accessibility route)
        bool terminal = false;       // a terminal application, or a field whose role is "terminal"
    };

    // A write the field answered too late: `text` written at the caret `from` (element offsets).
    struct Pending {
        QString text;
        qint64 from = 0;
        friend bool operator==(const Pending &, const Pending &) = default;
    };

    // What the typer knows.
    struct State {
        QString typed; // what it has put into the field and knows to be there
        bool stopped = false;
        std::optional<QString> stopReason;
        std::optional<QString> lastSilence; // the latest call that did nothing without stopping
        qint64 lateAnswers = 0;
        std::optional<Pending> pending;
        std::optional<qint64> caret; // element offsets; only ever known on the accessibility route
    };

    // Why a step did not go through: the field may still take the words (wait: typing goes on
    // later; `lastSilence` is the sentence), or typing is over (stop).
    struct Refusal {
        bool stop = false;
        QString sentence;
    };

    // What the first step of a show did.
    struct Prepared {
        State state;
        std::optional<Refusal> refusal;
        qsizetype keptUnits = 0;  // UTF-16 units of `typed` that agree with the text and stay
        qsizetype backspaces = 0; // keystrokes route: the characters to delete with Backspace
    };

    // What writing one line did.
    struct LineWrite {
        State state;
        std::optional<Refusal> refusal;
    };

    // The length of the longest common prefix of two texts, in characters (grapheme clusters)
    // and in UTF-16 units.
    struct Prefix {
        qsizetype characters = 0;
        qsizetype units = 0;
    };
    static Prefix commonPrefix(const QString &a, const QString &b);

    static constexpr qint64 kMaxDeletion = TextInjector::kMaxAccessibilityDeletion; // element offsets

    // The binding of a new typer (see LiveFieldTyper::bind), or none.
    static std::optional<Binding> bind(Accessibility &accessibility, FrontApp &frontApp, AccessibilityUnlock &unlock);

    LiveTyperBus(Accessibility &accessibility, FrontApp &frontApp, AccessibilityUnlock &unlock, Binding binding);

    const Binding &binding() const { return binding_; }

    // Looks at the front application, the window and the field, settles a pending write,
    // judges, and on the accessibility route deletes the typed characters that no longer agree
    // with `text`: the look at the focused field comes just before the deletion, on the same
    // thread. On the keystrokes route the deletion is the caller's (`backspaces`).
    Prepared prepare(State state, const QString &text) const;
    // Inserts `line` (no line feed) at the caret of the field.
    LineWrite write(State state, const QString &line) const;
    // The field's selection now (its caret when empty); none when it cannot be read.
    std::optional<TextRange> selection() const;

private:
    Accessibility &accessibility_;
    FrontApp &frontApp_;
    AccessibilityWriter writer_;
    const Binding binding_;
};

} // namespace ravlo
