#include "LiveFieldTyper.h"

#include "clock/Clock.h"
#include "keys/Keys.h"
#include "tasks/Tasks.h"
#include "text/TextClusters.h"

#include <QPointer>

#include <algorithm>

namespace ravlo {

namespace {

// The chunks one line goes out in on the keystrokes route: at most kChunkUnits UTF-16 units
// each, a surrogate pair never split.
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

} // namespace

// One show under way: what it types and how far it got.
struct LiveFieldTyper::ShowRun {
    QString text;
    QStringList lines; // what is left to type, split at the line feeds
    QPromise<bool> promise;
};

// --- creation ---

QFuture<std::optional<LiveFieldTyper::Binding>> LiveFieldTyper::bind(const Layers &layers)
{
    Accessibility &accessibility = layers.accessibility;
    FrontApp &frontApp = layers.frontApp;
    AccessibilityUnlock &unlock = layers.unlock;
    return detached(Pool::context, [&accessibility, &frontApp, &unlock] {
        return LiveTyperBus::bind(accessibility, frontApp, unlock);
    });
}

LiveFieldTyper::LiveFieldTyper(const Layers &layers, Binding binding, QObject *parent)
    : QObject(parent), layers_(layers), bus_(std::make_shared<const LiveTyperBus>(layers.accessibility, layers.frontApp,
                                                                                  layers.unlock, std::move(binding)))
{
    state_.caret = bus_->binding().caret;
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
    // The last use of this object here: the answer may end the dictation, and the typer with it.
    continueOn(run(operation), this,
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
        endNow();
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

bool LiveFieldTyper::refused(const LiveTyperBus::Refusal &refusal)
{
    if (refusal.stop)
        return stop(refusal.sentence);
    work_.lastSilence = refusal.sentence;
    return false;
}

// --- show ---

QFuture<bool> LiveFieldTyper::runShow(const QString &requested, bool final)
{
    if (work_.stopped)
        return QtFuture::makeReadyFuture(false);
    // In a terminal a line break runs the command: only the final text may hold one.
    QString text = requested;
    if (bus_->binding().terminal && !final) {
        if (const qsizetype lineBreak = text.indexOf(QLatin1Char('\n')); lineBreak >= 0)
            text.truncate(lineBreak);
    }
    if (text == work_.typed && !work_.pending)
        return QtFuture::makeReadyFuture(true);
    auto run = std::make_shared<ShowRun>();
    run->text = text;
    run->promise.start();
    QFuture<bool> future = run->promise.future();
    continueOn(detached(Pool::context, [bus = bus_, state = work_, text] { return bus->prepare(state, text); }), this,
               [this, run](const LiveTyperBus::Prepared &done) { prepared(run, done); });
    return future;
}

void LiveFieldTyper::prepared(const std::shared_ptr<ShowRun> &run, const LiveTyperBus::Prepared &prepared)
{
    work_ = prepared.state;
    if (prepared.refusal) {
        showDone(run, refused(*prepared.refusal));
        return;
    }
    if (prepared.backspaces > 0) {
        // The bus thread has just seen the recorded window and field focused. What remains is
        // the hand-over to this thread and the way of the keys through the X server: a focus
        // the user moves within those milliseconds is not seen.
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

bool LiveFieldTyper::retractWithBackspaces(qsizetype characters)
{
    if (characters > kMaxBackspaces)
        return false;
    Keys &keys = layers_.keys;
    // With Ctrl, Alt or Super held by the user each Backspace would arrive as a shortcut (Ctrl+
    // Backspace deletes a whole word): nothing is deleted then.
    if (keys.shortcutModifierHeld())
        return false;
    for (qsizetype i = 0; i < characters; ++i) {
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
    if (bus_->binding().route == Route::keystrokes) {
        if (!typeWithKeys(line)) {
            showDone(run, stop(QStringLiteral("keystrokes could not be made")));
            return;
        }
        work_.typed += line;
        lineWritten(run, index);
        return;
    }
    continueOn(detached(Pool::context, [bus = bus_, state = work_, line] { return bus->write(state, line); }), this,
               [this, run, index](const LiveTyperBus::LineWrite &write) {
                   work_ = write.state;
                   if (write.refusal)
                       showDone(run, refused(*write.refusal));
                   else
                       lineWritten(run, index);
               });
}

bool LiveFieldTyper::typeWithKeys(const QString &line)
{
    const QStringList chunks = chunksOf(line);
    return std::all_of(chunks.begin(), chunks.end(),
                       [this](const QString &chunk) { return layers_.keys.postText(chunk).ok(); });
}

// Line `index` is typed (-1: nothing was left to type). A line break follows every line but the
// last; after the last, the caret is read again.
void LiveFieldTyper::lineWritten(const std::shared_ptr<ShowRun> &run, qsizetype index)
{
    if (index >= 0 && index + 1 < run->lines.size()) {
        pasteLineBreak(run, index);
        return;
    }
    if (bus_->binding().route != Route::accessibility || !bus_->binding().element) {
        showDone(run, true);
        return;
    }
    // A selection that cannot be read leaves the caret as the writes left it.
    continueOn(detached(Pool::context, [bus = bus_] { return bus->selection(); }), this,
               [this, run](const std::optional<TextRange> &selection) {
                   if (selection)
                       work_.caret = selection->isEmpty() ? std::optional(selection->start) : std::nullopt;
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
            showDone(run, stop(QStringLiteral("a line break could not be pasted")));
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
    const QString keep = typed.left(LiveTyperBus::commonPrefix(typed, whole).units);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    continueOn(runShow(keep, false), this, [this, promise, keep, text](bool shown) {
        const auto answer = [promise](bool result) {
            promise->addResult(result);
            promise->finish();
        };
        if (!shown || !text.startsWith(keep) || TextClusters::count(keep) >= TextClusters::count(text))
            answer(shown);
        else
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
