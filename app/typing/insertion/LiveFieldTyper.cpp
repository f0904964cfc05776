#include "LiveFieldTyper.h"

#include "AccessibilityWriter.h"

#include "access/Accessibility.h"
#include "clock/Clock.h"
#include "frontapp/FrontApp.h"
#include "keys/Keys.h"
#include "tasks/Tasks.h"
#include "text/TextClusters.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace ravlo {

using Route = LiveTyper::Route;
using State = LiveFieldTyper::State;
using Pending = LiveFieldTyper::Pending;

// What the bus steps work with; shared with the work in flight, which may outlive the typer.
struct LiveFieldTyper::Bus {
    Accessibility &accessibility;
    FrontApp &frontApp;
    AccessibilityWriter writer;
    Binding binding;
};

namespace {

// --- sentences ---

QString errorSuffix(int error)
{
    return QStringLiteral("(accessibility error %1)").arg(error);
}

QString caretMoved(qint64 distance)
{
    return QStringLiteral("the caret moved (%1 from where typing left it)").arg(distance);
}

const QString kAnotherApp = QStringLiteral("another app came to the front");
const QString kNoField = QStringLiteral("no field to type into");
const QString kOtherField = QStringLiteral("focus moved to another field");
const QString kOtherWindow = QStringLiteral("focus moved to another window");
const QString kSelected = QStringLiteral("text was selected");
const QString kFieldSilent = QStringLiteral("the field did not answer");
const QString kWindowSilent = QStringLiteral("the window did not answer");
const QString kNoCaretAfterLate = QStringLiteral("the field did not say where its caret is after answering late");
const QString kLineBreakFailed = QStringLiteral("a line break could not be pasted");
const QString kNoKeystrokes = QStringLiteral("keystrokes could not be made");

// --- the private values of the typer ---

// A write that did not go through: the field may have taken the words (wait, typing goes on
// later), or typing is over (stop).
struct Refusal {
    bool stop = false;
    QString sentence;
};

Refusal waitWith(QString sentence)
{
    return {false, std::move(sentence)};
}

Refusal stopWith(QString sentence)
{
    return {true, std::move(sentence)};
}

// Whether what the typer finds focused is what it recorded at creation.
enum class Identity : quint8 {
    unchecked,  // nothing was recorded to compare with
    same,       // the recorded one
    other,      // another one
    unanswered, // the question found no answer (no focused element, no window id)
};

// What the typer saw before typing.
struct Look {
    std::optional<qint64> front;           // the front application's process
    Identity window = Identity::unchecked; // keystrokes route: the active window
    Identity field = Identity::unchecked;  // the focused element
    std::optional<TextRange> selection;    // accessibility route, same field: its selection
};

enum class Check : quint8 { go, wait, stop };
struct Verdict {
    Check check = Check::go;
    QString sentence;
};

// How a write the field answered late came out.
enum class Settled : quint8 { took, declined, noCaret, stop };
struct Settlement {
    Settled settled = Settled::took;
    QString sentence; // for stop
};

// How one write through the bus came out.
enum class Written : quint8 { done, late, failed };
struct WriteOutcome {
    Written written = Written::done;
    QString sentence; // for failed
};

// --- the pure steps ---

// The verdict on a look.
Verdict judge(const Look &look, qint64 pid, Route route, std::optional<qint64> caret)
{
    if (!look.front || *look.front != pid)
        return {Check::stop, kAnotherApp};
    if (route == Route::keystrokes) {
        // The window first: a field of another window is another field as well.
        if (look.window == Identity::unanswered)
            return {Check::wait, kWindowSilent};
        if (look.window == Identity::other)
            return {Check::stop, kOtherWindow};
    }
    if (look.field == Identity::unanswered)
        return {Check::wait, kFieldSilent};
    if (look.field == Identity::other)
        return {Check::stop, kOtherField};
    if (route == Route::keystrokes || !caret || !look.selection)
        return {};
    if (!look.selection->isEmpty())
        return {Check::stop, kSelected};
    if (look.selection->start == *caret)
        return {};
    return {Check::stop, caretMoved(look.selection->start - *caret)};
}

// The outcome of the pending write, given the selection just read; `length` is the pending
// text's length in the element's offsets.
Settlement settle(const Pending &pending, qint64 length, const std::optional<TextRange> &selection)
{
    if (!selection)
        return {Settled::noCaret, {}};
    if (!selection->isEmpty())
        return {Settled::stop, kSelected};
    const qint64 end = pending.from + length;
    if (selection->start == end)
        return {Settled::took, {}};
    if (selection->start == pending.from)
        return {Settled::declined, {}};
    return {Settled::stop, caretMoved(selection->start - end)};
}

WriteOutcome written(int error, bool caretKnown)
{
    if (error == AccessError::none)
        return {};
    if (error == AccessError::cannotComplete && caretKnown)
        return {Written::late, {}};
    if (error == AccessError::cannotComplete)
        return {Written::failed,
                QStringLiteral("the field answered too late, and has no caret to say whether it took the words ") +
                    errorSuffix(error)};
    return {Written::failed, QStringLiteral("the field refused the words ") + errorSuffix(error)};
}

// The length, in characters, of the longest common prefix of `a` and `b`, and its length in
// UTF-16 units.
std::pair<qsizetype, qsizetype> commonPrefix(const QString &a, const QString &b)
{
    QTextBoundaryFinder inA(QTextBoundaryFinder::Grapheme, a);
    QTextBoundaryFinder inB(QTextBoundaryFinder::Grapheme, b);
    qsizetype characters = 0;
    qsizetype units = 0;
    for (;;) {
        const qsizetype endA = inA.toNextBoundary();
        const qsizetype endB = inB.toNextBoundary();
        if (endA < 0 || endB < 0 || endA != endB ||
            QStringView(a).mid(units, endA - units) != QStringView(b).mid(units, endB - units))
            return {characters, units};
        ++characters;
        units = endA;
    }
}

// The chunks one line goes out in: at most kChunkUnits UTF-16 units each, a surrogate pair
// never split.
QStringList chunksOf(const QString &line)
{
    QStringList chunks;
    for (qsizetype start = 0; start < line.size();) {
        qsizetype end = std::min(start + LiveFieldTyper::kChunkUnits, line.size());
        if (end < line.size() && (line.at(end).unicode() & 0xFC00) == 0xDC00)
            --end;
        chunks.append(line.mid(start, end - start));
        start = end;
    }
    return chunks;
}

// The selection of `element` (caret and selection end); none when it cannot be read.
std::optional<TextRange> selectionOf(Accessibility &accessibility, const AccessibleElement &element)
{
    const Outcome<CaretText> around = accessibility.textAroundCaret(element, 0, 0);
    if (!around.ok() || !around->caret)
        return std::nullopt;
    return TextRange{*around->caret, around->selectionEnd};
}

Identity identityOf(const AccessibleElement &found, const AccessibleElement &recorded)
{
    if (!found)
        return Identity::unanswered;
    return found == recorded ? Identity::same : Identity::other;
}

// --- the bus steps (Pool::context) ---

// What the first step of a show did.
struct Prepared {
    State state;
    std::optional<Refusal> refusal;
    qsizetype kept = 0;       // characters of `typed` that stay (k)
    qsizetype keptUnits = 0;  // ... in UTF-16 units
    qsizetype backspaces = 0; // keystrokes route: how many Backspace pairs are to go out
};

// Looks at the front application, the window and the field, settles a pending write, judges,
// and on the accessibility route takes back the typed characters that no longer agree with
// `text`: the look checks the focused field just before the deletion, on the same thread.
Prepared prepare(const LiveFieldTyper::Bus &bus, State state, const QString &text)
{
    const LiveFieldTyper::Binding &binding = bus.binding;
    Prepared out{std::move(state), {}, 0, 0, 0};
    State &s = out.state;
    Look look;
    const std::optional<FrontApplication> front = bus.frontApp.current();
    if (front)
        look.front = front->pid;
    if (!front || front->pid != binding.pid) {
        out.refusal = stopWith(kAnotherApp);
        return out;
    }
    if (binding.route == Route::accessibility && !binding.element) {
        out.refusal = stopWith(kNoField);
        return out;
    }
    if (binding.route == Route::keystrokes && binding.window != 0)
        look.window = front->window == 0 ? Identity::unanswered
                                         : (front->window == binding.window ? Identity::same : Identity::other);
    if (binding.element)
        look.field = identityOf(bus.accessibility.focusedElement(binding.pid), binding.element);
    if (binding.route == Route::accessibility && look.field == Identity::same) {
        look.selection = selectionOf(bus.accessibility, binding.element);
        if (s.pending) {
            const qint64 length = bus.accessibility.offsetLength(binding.element, s.pending->text);
            const Settlement settlement = settle(*s.pending, length, look.selection);
            switch (settlement.settled) {
            case Settled::took:
                s.typed += s.pending->text;
                s.caret = s.pending->from + length;
                s.pending.reset();
                break;
            case Settled::declined:
                s.caret = s.pending->from;
                s.pending.reset();
                break;
            case Settled::noCaret:
                out.refusal = waitWith(kNoCaretAfterLate);
                return out;
            case Settled::stop:
                out.refusal = stopWith(settlement.sentence);
                return out;
            }
        }
    }
    const Verdict verdict = judge(look, binding.pid, binding.route, s.caret);
    if (verdict.check != Check::go) {
        out.refusal = Refusal{verdict.check == Check::stop, verdict.sentence};
        return out;
    }

    const auto [kept, keptUnits] = commonPrefix(s.typed, text);
    out.kept = kept;
    out.keptUnits = keptUnits;
    const qsizetype extra = TextClusters::count(s.typed) - kept;
    if (extra <= 0)
        return out;
    if (binding.route == Route::keystrokes) {
        out.backspaces = extra;
        return out;
    }
    const QString couldNotDelete = QStringLiteral("could not delete %1 characters it had typed").arg(extra);
    const qint64 tail = bus.accessibility.offsetLength(binding.element, s.typed.mid(keptUnits));
    // More than one deletion takes would leave typed characters behind that `typed` no longer
    // holds: that counts as a failed deletion.
    if (tail <= 0 || tail > LiveFieldTyper::kMaxAccessibilityDeletion) {
        out.refusal = stopWith(couldNotDelete);
        return out;
    }
    AccessibilityWriter::Target target;
    target.element = binding.element;
    target.editable = true;
    const std::optional<TextInjector::Deletion> deleted = bus.writer.remove(target, extra);
    if (!deleted || !deleted->confirmed || deleted->characters != extra) {
        out.refusal = stopWith(couldNotDelete);
        return out;
    }
    s.typed.truncate(keptUnits);
    if (s.caret)
        *s.caret -= tail;
    return out;
}

// What writing one line through the bus did.
struct LineWrite {
    State state;
    std::optional<Refusal> refusal;
};

// Inserts `line` at the caret of the field.
LineWrite writeLine(const LiveFieldTyper::Bus &bus, State state, const QString &line)
{
    LineWrite out{std::move(state), {}};
    State &s = out.state;
    const AccessibleElement &element = bus.binding.element;
    if (!element) {
        out.refusal = stopWith(kNoField);
        return out;
    }
    const Outcome<> inserted = bus.accessibility.insertAtCaret(element, line);
    const WriteOutcome outcome = written(AccessError::of(inserted), s.caret.has_value());
    switch (outcome.written) {
    case Written::done:
        s.typed += line;
        if (s.caret)
            *s.caret += bus.accessibility.offsetLength(element, line);
        break;
    case Written::late:
        s.pending = Pending{line, *s.caret};
        ++s.lateAnswers;
        out.refusal = waitWith(QStringLiteral("the field answered too late to say whether it took the words ") +
                               errorSuffix(AccessError::cannotComplete));
        break;
    case Written::failed:
        out.refusal = stopWith(outcome.sentence);
        break;
    }
    return out;
}

// The caret after typing: the selection's start when nothing is selected, else none.
std::optional<qint64> caretNow(const LiveFieldTyper::Bus &bus)
{
    const std::optional<TextRange> selection = selectionOf(bus.accessibility, bus.binding.element);
    if (!selection || !selection->isEmpty())
        return std::nullopt;
    return selection->start;
}

} // namespace

// One show under way: what it types and how far it got.
struct LiveFieldTyper::ShowRun {
    QString text;
    bool final = false;
    QStringList lines; // what is left to type, split at the line feeds
    QPromise<bool> promise;
    Prepared prepared;
};

// --- creation ---

QFuture<std::optional<LiveFieldTyper::Binding>> LiveFieldTyper::bind(const Layers &layers)
{
    Accessibility &accessibility = layers.accessibility;
    FrontApp &frontApp = layers.frontApp;
    AccessibilityUnlock &unlock = layers.unlock;
    return detached(Pool::context, [&accessibility, &frontApp, &unlock]() -> std::optional<Binding> {
        const std::optional<FrontApplication> front = frontApp.current();
        if (!front || front->pid == QCoreApplication::applicationPid())
            return std::nullopt;
        const AccessibilityWriter writer(accessibility, frontApp, unlock);
        const AccessibilityWriter::Target target = writer.examine(true);
        if (target.sensitive)
            return std::nullopt;
        // The field examined must be the front application's that was recorded.
        const std::optional<FrontApplication> still = frontApp.current();
        if (!still || still->pid != front->pid || still->window != front->window)
            return std::nullopt;
        Binding binding;
        binding.pid = front->pid;
        binding.window = front->window;
        binding.terminal = target.terminal;
        binding.element = target.element;
        // A terminal turns edits of its text into input of the program in it: it is typed into
        // with keys, as its user types.
        if (target.element && target.editable && !target.webContent && !target.terminal) {
            binding.route = Route::accessibility;
            const std::optional<TextRange> selection = selectionOf(accessibility, target.element);
            if (selection && selection->isEmpty())
                binding.caret = selection->start;
        }
        return binding;
    });
}

LiveFieldTyper::LiveFieldTyper(const Layers &layers, Binding binding, QObject *parent)
    : QObject(parent), layers_(layers), binding_(std::move(binding)),
      bus_(std::make_shared<const Bus>(Bus{layers.accessibility, layers.frontApp,
                                           AccessibilityWriter(layers.accessibility, layers.frontApp, layers.unlock),
                                           binding_}))
{
    state_.caret = binding_.caret;
    work_ = state_;
}

LiveFieldTyper::~LiveFieldTyper()
{
    endNow();
}

// --- the queue ---

QFuture<bool> LiveFieldTyper::show(const QString &text)
{
    return enqueue(Kind::show, text, {});
}

QFuture<bool> LiveFieldTyper::advance(const QString &text, const QString &whole)
{
    return enqueue(Kind::advance, text, whole);
}

QFuture<bool> LiveFieldTyper::finish(const QString &text)
{
    return enqueue(Kind::finish, text, {});
}

void LiveFieldTyper::end()
{
    enqueue(Kind::end, {}, {});
}

QFuture<bool> LiveFieldTyper::enqueue(Kind kind, const QString &text, const QString &whole)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    // An advance that has not started yet gives way to this newer one.
    if (kind == Kind::advance && !queue_.empty() && queue_.back().kind == Kind::advance) {
        queue_.back().text = text;
        queue_.back().whole = whole;
        queue_.back().promises.push_back(std::move(promise));
        return future;
    }
    queue_.push_back(Operation{kind, text, whole, {std::move(promise)}});
    startNext();
    return future;
}

void LiveFieldTyper::startNext()
{
    if (running_ || queue_.empty())
        return;
    Operation operation = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    work_ = state_;
    if (operation.kind == Kind::end)
        endNow();
    QFuture<bool> result = operation.kind == Kind::end ? QtFuture::makeReadyFuture(true) : run(operation);
    // The last use of this object here: the answer may end the dictation, and the typer with it.
    continueOn(result, this,
               [this, promises = std::move(operation.promises)](bool done) { completed(promises, done); });
}

void LiveFieldTyper::completed(const std::vector<std::shared_ptr<QPromise<bool>>> &promises, bool result)
{
    state_ = work_;
    running_ = false;
    const QPointer<LiveFieldTyper> alive(this);
    for (const std::shared_ptr<QPromise<bool>> &promise : promises) {
        promise->addResult(result);
        promise->finish();
    }
    if (alive)
        startNext();
}

QFuture<bool> LiveFieldTyper::run(const Operation &operation)
{
    switch (operation.kind) {
    case Kind::show:
        return runShow(operation.text, false);
    case Kind::advance:
        return runAdvance(operation.text, operation.whole);
    case Kind::finish: {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        QFuture<bool> future = promise->future();
        finishAttempt(promise, operation.text, 1);
        return future;
    }
    case Kind::end:
        break;
    }
    return QtFuture::makeReadyFuture(true);
}

bool LiveFieldTyper::stop(const QString &sentence)
{
    if (!work_.stopReason)
        work_.stopReason = sentence;
    work_.stopped = true;
    return false;
}

// --- show ---

QFuture<bool> LiveFieldTyper::runShow(const QString &requested, bool final)
{
    if (work_.stopped)
        return QtFuture::makeReadyFuture(false);
    // In a terminal a line break would run the command: only the final text may have one.
    QString text = requested;
    if (binding_.terminal && !final) {
        if (const qsizetype lineBreak = text.indexOf(QLatin1Char('\n')); lineBreak >= 0)
            text.truncate(lineBreak);
    }
    if (text == work_.typed && !work_.pending)
        return QtFuture::makeReadyFuture(true);
    auto run = std::make_shared<ShowRun>();
    run->text = text;
    run->final = final;
    run->promise.start();
    QFuture<bool> future = run->promise.future();
    continueOn(detached(Pool::context, [bus = bus_, state = work_, text] { return prepare(*bus, state, text); }), this,
               [this, run](const Prepared &prepared) {
                   run->prepared = prepared;
                   this->prepared(run);
               });
    return future;
}

void LiveFieldTyper::prepared(const std::shared_ptr<ShowRun> &run)
{
    const Prepared &prepared = run->prepared;
    work_ = prepared.state;
    if (prepared.refusal) {
        if (prepared.refusal->stop) {
            showDone(run, stop(prepared.refusal->sentence));
        } else {
            work_.lastSilence = prepared.refusal->sentence;
            showDone(run, false);
        }
        return;
    }
    if (prepared.backspaces > 0) {
        // The look found the recorded window and field in front just now, on the bus thread;
        // what remains is the hand-over to this thread and the way of the keys through the X
        // server, in which the user could still move the focus unseen.
        if (!retractWithBackspaces(prepared.backspaces)) {
            showDone(run, stop(QStringLiteral("could not delete %1 characters it had typed").arg(prepared.backspaces)));
            return;
        }
        work_.typed.truncate(prepared.keptUnits);
    }
    const QString rest = run->text.mid(prepared.keptUnits);
    if (rest.isEmpty()) {
        lineWritten(run, -1);
        return;
    }
    run->lines = rest.split(QLatin1Char('\n'));
    typeLine(run, 0);
}

bool LiveFieldTyper::retractWithBackspaces(qsizetype extra)
{
    if (extra > kMaxBackspaces)
        return false;
    Keys &keys = layers_.keys;
    for (qsizetype i = 0; i < extra; ++i) {
        if (!keys.postKey(TextInjector::kKeyBackspace, true))
            return false;
        if (!keys.postKey(TextInjector::kKeyBackspace, false)) {
            (void)keys.postKey(TextInjector::kKeyBackspace, false); // never leave the key held down
            return false;
        }
    }
    return true;
}

void LiveFieldTyper::typeLine(const std::shared_ptr<ShowRun> &run, qsizetype index)
{
    const QString &line = run->lines.at(index);
    if (line.isEmpty()) {
        lineWritten(run, index);
        return;
    }
    if (binding_.route == Route::keystrokes) {
        if (!typeWithKeys(line)) {
            showDone(run, stop(kNoKeystrokes));
            return;
        }
        work_.typed += line;
        lineWritten(run, index);
        return;
    }
    continueOn(detached(Pool::context, [bus = bus_, state = work_, line] { return writeLine(*bus, state, line); }),
               this, [this, run, index](const LineWrite &write) {
                   work_ = write.state;
                   if (!write.refusal) {
                       lineWritten(run, index);
                   } else if (write.refusal->stop) {
                       showDone(run, stop(write.refusal->sentence));
                   } else {
                       work_.lastSilence = write.refusal->sentence;
                       showDone(run, false);
                   }
               });
}

bool LiveFieldTyper::typeWithKeys(const QString &line)
{
    for (const QString &chunk : chunksOf(line)) {
        if (!layers_.keys.postText(chunk))
            return false;
    }
    return true;
}

// Line `index` is typed (-1: nothing was left to type): a line break follows it unless it was
// the last; after the last, the caret is read again.
void LiveFieldTyper::lineWritten(const std::shared_ptr<ShowRun> &run, qsizetype index)
{
    if (index >= 0 && index + 1 < run->lines.size()) {
        pasteLineBreak(run, index);
        return;
    }
    if (binding_.route != Route::accessibility || !binding_.element) {
        showDone(run, true);
        return;
    }
    continueOn(detached(Pool::context, [bus = bus_] { return caretNow(*bus); }), this,
               [this, run](std::optional<qint64> caret) {
                   work_.caret = caret;
                   showDone(run, true);
               });
}

void LiveFieldTyper::pasteLineBreak(const std::shared_ptr<ShowRun> &run, qsizetype index)
{
    TextInjector &injector = layers_.injector;
    if (!clipboard_)
        clipboard_ = TextInjector::SavedClipboard{injector.snapshotPasteboard()};
    continueOn(injector.pasteKeepingClipboard(QStringLiteral("\n")), this, [this, run, index](bool pasted) {
        if (!pasted) {
            showDone(run, stop(kLineBreakFailed));
            return;
        }
        work_.typed += QLatin1Char('\n');
        if (work_.caret)
            *work_.caret += 1; // a line feed is one offset in every element's count
        typeLine(run, index + 1);
    });
}

void LiveFieldTyper::showDone(const std::shared_ptr<ShowRun> &run, bool result)
{
    run->promise.addResult(result);
    run->promise.finish();
}

// --- advance ---

QFuture<bool> LiveFieldTyper::runAdvance(const QString &text, const QString &whole)
{
    if (work_.stopped)
        return QtFuture::makeReadyFuture(false);
    const QString typed = work_.typed;
    if (whole.startsWith(typed)) {
        if (TextClusters::count(typed) >= TextClusters::count(text) || !text.startsWith(typed))
            return QtFuture::makeReadyFuture(true);
        return runShow(text, false);
    }
    // The hypothesis moved away from what was typed: the disagreeing tail goes first.
    const QString keep = typed.left(commonPrefix(typed, whole).second);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    continueOn(runShow(keep, false), this, [this, promise, keep, text](bool shown) {
        auto answer = [promise](bool result) {
            promise->addResult(result);
            promise->finish();
        };
        if (!shown || !text.startsWith(keep) || TextClusters::count(keep) >= TextClusters::count(text)) {
            answer(shown);
            return;
        }
        continueOn(runShow(text, false), this, answer);
    });
    return future;
}

// --- finish ---

void LiveFieldTyper::finishAttempt(const std::shared_ptr<QPromise<bool>> &promise, const QString &text, int attempt)
{
    continueOn(runShow(text, true), this, [this, promise, text, attempt](bool shown) {
        if (shown || work_.stopped) {
            promise->addResult(shown);
            promise->finish();
            return;
        }
        layers_.clock.singleShot(kFinishInterval, this, [this, promise, text, attempt] {
            if (attempt < kFinishAttempts) {
                finishAttempt(promise, text, attempt + 1);
                return;
            }
            promise->addResult(stop(QStringLiteral("the field did not answer for a second (%1)")
                                        .arg(work_.lastSilence.value_or(QStringLiteral("no answer")))));
            promise->finish();
        });
    });
}

// --- end ---

void LiveFieldTyper::endNow()
{
    if (!clipboard_)
        return;
    // The restore belongs to the injector, which outlives the typer: it runs whether the typer
    // is still there or not, and only while the clipboard holds the last line feed pasted.
    TextInjector *injector = &layers_.injector;
    layers_.clock.singleShot(kClipboardRestoreDelay, injector, [injector, saved = *clipboard_] {
        injector->restorePasteboard(saved.snapshot, injector->lastLivePaste());
    });
    clipboard_.reset();
}

} // namespace ravlo
