#include "LiveTyperBus.h"

#include "access/Accessibility.h"
#include "frontapp/FrontApp.h"
#include "text/TextClusters.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace ravlo {

namespace {

using Route = LiveTyper::Route;
using Pending = LiveTyperBus::Pending;
using Refusal = LiveTyperBus::Refusal;

// --- sentences ---

QString errorSuffix(int error)
{
    return QStringLiteral("(accessibility error %1)").arg(error);
}

QString caretMoved(qint64 distance)
{
    return QStringLiteral("the caret moved (%1 from where typing left it)").arg(distance);
}

Refusal waitWith(QString sentence)
{
    return {false, std::move(sentence)};
}

Refusal stopWith(QString sentence)
{
    return {true, std::move(sentence)};
}

// --- what the typer sees, and its verdicts ---

// Whether what is focused now is what was recorded at creation.
enum class Identity : quint8 {
    unchecked,  // nothing was recorded to compare with
    same,       // the recorded one
    other,      // another one
    unanswered, // the question found no answer (no focused element, no window id)
};

Identity identityOf(const AccessibleElement &found, const AccessibleElement &recorded)
{
    if (!found)
        return Identity::unanswered;
    return found == recorded ? Identity::same : Identity::other;
}

// What the typer saw before typing.
struct Look {
    std::optional<qint64> front;           // the front application's process
    Identity window = Identity::unchecked; // keystrokes route: the active window
    Identity field = Identity::unchecked;  // the focused element
    std::optional<TextRange> selection;    // accessibility route, the recorded field: its selection
};

// The verdict on a look: none to go on, else a wait or a stop.
using Check = std::optional<Refusal>;

Check judge(const Look &look, qint64 pid, Route route, std::optional<qint64> caret)
{
    if (!look.front || *look.front != pid)
        return stopWith(QStringLiteral("another app came to the front"));
    if (route == Route::keystrokes) {
        // The window first: a field in another window is another field as well.
        if (look.window == Identity::unanswered)
            return waitWith(QStringLiteral("the window did not answer"));
        if (look.window == Identity::other)
            return stopWith(QStringLiteral("focus moved to another window"));
    }
    if (look.field == Identity::unanswered)
        return waitWith(QStringLiteral("the field did not answer"));
    if (look.field == Identity::other)
        return stopWith(QStringLiteral("focus moved to another field"));
    if (route == Route::keystrokes || !caret || !look.selection)
        return std::nullopt;
    if (!look.selection->isEmpty())
        return stopWith(QStringLiteral("text was selected"));
    if (look.selection->start != *caret)
        return stopWith(caretMoved(look.selection->start - *caret));
    return std::nullopt;
}

// How a write the field answered late came out.
enum class Settled : quint8 { took, declined, tookBehindCaret, noCaret, stop };

// The outcome of the pending write, given the selection just read and the text just after it
// (at least as many characters as the pending text has); `length` is the pending text's length
// in the element's offsets. `stopSentence` is set for `stop`.
Settled settle(const Pending &pending, qint64 length, const std::optional<TextRange> &selection,
               const QString &following, QString &stopSentence)
{
    if (!selection)
        return Settled::noCaret;
    if (!selection->isEmpty()) {
        stopSentence = QStringLiteral("text was selected");
        return Settled::stop;
    }
    const qint64 end = pending.from + length;
    if (selection->start == end)
        return Settled::took;
    // A field may take the words without moving its caret (the caret is put after them only
    // once the write has answered): the words then follow the caret.
    if (selection->start == pending.from && following.startsWith(pending.text))
        return Settled::tookBehindCaret;
    if (selection->start == pending.from)
        return Settled::declined;
    stopSentence = caretMoved(selection->start - end);
    return Settled::stop;
}

// How one write through the bus came out.
enum class Written : quint8 { done, late, failed };

// The kind of a write's outcome (its AccessError number); `failure` is set for `failed`.
Written written(int error, bool caretKnown, QString &failure)
{
    if (error == AccessError::none)
        return Written::done;
    if (error == AccessError::cannotComplete && caretKnown)
        return Written::late;
    if (error == AccessError::cannotComplete)
        failure = QStringLiteral("the field answered too late, and has no caret to say whether it took the words ") +
                  errorSuffix(error);
    else
        failure = QStringLiteral("the field refused the words ") + errorSuffix(error);
    return Written::failed;
}

// The selection of `element` (caret and selection end); none when it cannot be read.
// `following`, when given, gets up to `maxAfter` characters of the text after it.
std::optional<TextRange> selectionOf(Accessibility &accessibility, const AccessibleElement &element, int maxAfter = 0,
                                     QString *following = nullptr)
{
    const Outcome<CaretText> around = accessibility.textAroundCaret(element, 0, maxAfter);
    if (!around.ok() || !around->caret)
        return std::nullopt;
    if (following)
        *following = around->after;
    return TextRange{*around->caret, around->selectionEnd};
}

} // namespace

LiveTyperBus::Prefix LiveTyperBus::commonPrefix(const QString &a, const QString &b)
{
    QTextBoundaryFinder inA(QTextBoundaryFinder::Grapheme, a);
    QTextBoundaryFinder inB(QTextBoundaryFinder::Grapheme, b);
    Prefix prefix;
    for (;;) {
        const qsizetype endA = inA.toNextBoundary();
        const qsizetype endB = inB.toNextBoundary();
        if (endA < 0 || endB < 0 || endA != endB ||
            QStringView(a).sliced(prefix.units, endA - prefix.units) !=
                QStringView(b).sliced(prefix.units, endB - prefix.units))
            return prefix;
        ++prefix.characters;
        prefix.units = endA;
    }
}

std::optional<LiveTyperBus::Binding> LiveTyperBus::bind(Accessibility &accessibility, FrontApp &frontApp,
                                                        AccessibilityUnlock &unlock)
{
    const std::optional<FrontApplication> front = frontApp.current();
    if (!front || front->pid == QCoreApplication::applicationPid())
        return std::nullopt;
    const AccessibilityWriter writer(accessibility, frontApp, unlock);
    const AccessibilityWriter::Target target = writer.examine(true);
    if (target.sensitive)
        return std::nullopt;
    // The field examined must be one of the application and window recorded.
    const std::optional<FrontApplication> still = frontApp.current();
    if (!still || still->pid != front->pid || still->window != front->window)
        return std::nullopt;
    Binding binding;
    binding.pid = front->pid;
    binding.window = front->window;
    binding.terminal = target.terminal;
    binding.element = target.element;
    // A terminal turns edits of its text into input of the program in it: it is typed into with
    // keys, as its user types.
    if (target.element && target.editable && !target.webContent && !target.terminal) {
        binding.route = Route::accessibility;
        const std::optional<TextRange> selection = selectionOf(accessibility, target.element);
        if (selection && selection->isEmpty())
            binding.caret = selection->start;
    }
    return binding;
}

LiveTyperBus::LiveTyperBus(Accessibility &accessibility, FrontApp &frontApp, AccessibilityUnlock &unlock,
                           Binding binding)
    : accessibility_(accessibility), frontApp_(frontApp), writer_(accessibility, frontApp, unlock),
      binding_(std::move(binding))
{}

LiveTyperBus::Prepared LiveTyperBus::prepare(State state, const QString &text) const
{
    Prepared out{std::move(state), {}, 0, 0};
    State &s = out.state;
    const auto refuse = [&out](Refusal refusal) {
        out.refusal = std::move(refusal);
        return out;
    };
    const std::optional<FrontApplication> front = frontApp_.current();
    if (!front || front->pid != binding_.pid)
        return refuse(stopWith(QStringLiteral("another app came to the front")));
    if (binding_.route == Route::accessibility && !binding_.element)
        return refuse(stopWith(QStringLiteral("no field to type into")));

    Look look;
    look.front = front->pid;
    if (binding_.route == Route::keystrokes && binding_.window != 0) {
        look.window = front->window == 0 ? Identity::unanswered
                                         : (front->window == binding_.window ? Identity::same : Identity::other);
    }
    if (binding_.element)
        look.field = identityOf(accessibility_.focusedElement(binding_.pid), binding_.element);
    if (binding_.route == Route::accessibility && look.field == Identity::same) {
        const int pendingCharacters = s.pending ? int(TextClusters::count(s.pending->text)) : 0;
        QString following;
        look.selection = selectionOf(accessibility_, binding_.element, pendingCharacters, &following);
        if (s.pending) {
            const qint64 length = accessibility_.offsetLength(binding_.element, s.pending->text);
            QString sentence;
            switch (settle(*s.pending, length, look.selection, following, sentence)) {
            case Settled::took:
                s.typed += s.pending->text;
                s.caret = s.pending->from + length;
                s.pending.reset();
                break;
            case Settled::tookBehindCaret:
                // The words are there, but what comes next would land before them.
                s.typed += s.pending->text;
                s.pending.reset();
                return refuse(stopWith(QStringLiteral("the field took the words but left its caret before them")));
            case Settled::declined: // the words are typed again below
                s.caret = s.pending->from;
                s.pending.reset();
                break;
            case Settled::noCaret:
                return refuse(
                    waitWith(QStringLiteral("the field did not say where its caret is after answering late")));
            case Settled::stop:
                return refuse(stopWith(sentence));
            }
        }
    }
    if (Check check = judge(look, binding_.pid, binding_.route, s.caret))
        return refuse(std::move(*check));

    const Prefix kept = commonPrefix(s.typed, text);
    out.keptUnits = kept.units;
    const qsizetype extra = TextClusters::count(s.typed) - kept.characters;
    if (extra <= 0)
        return out;
    if (binding_.route == Route::keystrokes) {
        out.backspaces = extra;
        return out;
    }
    const Refusal couldNotDelete = stopWith(QStringLiteral("could not delete %1 characters it had typed").arg(extra));
    const qint64 tail = accessibility_.offsetLength(binding_.element, s.typed.mid(kept.units));
    // What one deletion cannot take would stay in the field while `typed` no longer holds it:
    // that counts as a failed deletion.
    if (tail <= 0 || tail > kMaxDeletion)
        return refuse(couldNotDelete);
    AccessibilityWriter::Target target;
    target.element = binding_.element;
    target.editable = true;
    const std::optional<TextInjector::Deletion> deleted = writer_.remove(target, extra);
    if (!deleted || !deleted->confirmed || deleted->characters != extra)
        return refuse(couldNotDelete);
    s.typed.truncate(kept.units);
    if (s.caret)
        *s.caret -= tail;
    return out;
}

LiveTyperBus::LineWrite LiveTyperBus::write(State state, const QString &line) const
{
    LineWrite out{std::move(state), {}};
    State &s = out.state;
    const AccessibleElement &element = binding_.element;
    if (!element) {
        out.refusal = stopWith(QStringLiteral("no field to type into"));
        return out;
    }
    const Outcome<> inserted = accessibility_.insertAtCaret(element, line);
    QString failure;
    switch (written(AccessError::of(inserted), s.caret.has_value(), failure)) {
    case Written::done:
        s.typed += line;
        if (s.caret)
            *s.caret += accessibility_.offsetLength(element, line);
        break;
    case Written::late:
        s.pending = Pending{line, *s.caret};
        ++s.lateAnswers;
        out.refusal = waitWith(QStringLiteral("the field answered too late to say whether it took the words ") +
                               errorSuffix(AccessError::cannotComplete));
        break;
    case Written::failed:
        out.refusal = stopWith(failure);
        break;
    }
    return out;
}

std::optional<TextRange> LiveTyperBus::selection() const
{
    return selectionOf(accessibility_, binding_.element);
}

} // namespace ravlo
