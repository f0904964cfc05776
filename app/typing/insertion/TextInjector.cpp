#include "TextInjector.h"

#include "AccessibilityWriter.h"

#include "base/Log.h"
#include "clock/Clock.h"
#include "keys/Keys.h"
#include "tasks/Tasks.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace ravlo {

namespace {

using Strategy = TextInjector::Strategy;
using Insertion = TextInjector::Insertion;
using Target = AccessibilityWriter::Target;

// What the bus work of an insertion found, and what the GUI thread is to do next.
struct Attempt {
    Insertion outcome = Insertion::notInserted; // when nothing is to be typed or pasted
    bool paste = false;                         // the text is to be pasted
    bool type = false;                          // the text is to be typed with keys
    bool sensitive = false;                     // into a password field (or what may be one)
    bool terminal = false;                      // into a terminal
    PasteChord chord = PasteChord::ctrlV;       // the keys that paste into the target
    std::optional<QString> path;                // the way taken under `automatic`
    bool answeredLate = false;
};

// Whether `text` holds a character that keys would not put into the field: a control character
// (a line break, a tab), which the keyboard does not type or which moves on to the next field.
bool holdsControlCharacter(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); });
}

// Into a password field, or a field that may be one. The bus never writes there, and a paste
// puts the text on the clipboard, where it waits for the target's request, so the text is typed
// with keys; only a text that keys cannot type is pasted, and into a terminal only the paste
// keys go. `accessibility` never pastes.
Attempt attemptSensitive(const Target &target, const QString &text, Strategy strategy)
{
    Attempt attempt;
    attempt.sensitive = true;
    attempt.terminal = target.terminal;
    attempt.chord = target.pasteKeys;
    if (target.terminal || holdsControlCharacter(text))
        attempt.paste = strategy != Strategy::accessibility;
    else
        attempt.type = true;
    if (strategy == Strategy::automatic)
        attempt.path = attempt.type ? QStringLiteral("keys") : QStringLiteral("paste");
    return attempt;
}

// The bus work of an insertion (on Pool::context).
Attempt attemptInsertion(const AccessibilityWriter &writer, const QString &text, Strategy strategy)
{
    const Target target = writer.examine(strategy == Strategy::automatic);
    if (target.sensitive)
        return attemptSensitive(target, text, strategy);
    Attempt attempt;
    attempt.terminal = target.terminal;
    attempt.chord = target.pasteKeys;
    if (target.terminal) {
        // A terminal turns every key and every edit of its text into input of the program in
        // it: the paste keys are the one way in, and a strategy without pasting types nothing.
        attempt.paste = strategy != Strategy::accessibility;
        if (strategy == Strategy::automatic)
            attempt.path = QStringLiteral("paste");
        return attempt;
    }
    switch (strategy) {
    case Strategy::accessibility: {
        const AccessibilityWriter::Write write = writer.insert(target, text);
        attempt.outcome = write.written ? Insertion::inserted : Insertion::notInserted;
        attempt.answeredLate = write.answeredLate;
        return attempt;
    }
    case Strategy::paste:
        attempt.paste = true;
        return attempt;
    case Strategy::automatic:
        break;
    }
    if (target.webContent) {
        attempt.paste = true;
        attempt.path = QStringLiteral("paste (web)");
        return attempt;
    }
    const AccessibilityWriter::Write write = writer.insert(target, text);
    attempt.answeredLate = write.answeredLate;
    if (write.written) {
        attempt.outcome = Insertion::inserted;
        attempt.path =
            write.answeredLate ? QStringLiteral("accessibility, answered late") : QStringLiteral("accessibility");
        return attempt;
    }
    if (write.mayHaveLanded) {
        // The text may be in the field: no paste may follow, and the insertion is not done.
        attempt.path = QStringLiteral("none, the field did not answer");
        return attempt;
    }
    attempt.paste = true;
    attempt.path = write.answeredLate ? QStringLiteral("paste, after a late answer") : QStringLiteral("paste");
    return attempt;
}

// What the bus work of a deletion did, and how many Backspace pairs the GUI thread is to post.
struct DeletionPlan {
    TextInjector::Deletion deletion;
    qsizetype backspaces = 0;
};

// The bus work of a deletion (on Pool::context).
DeletionPlan planDeletion(const AccessibilityWriter &writer, qsizetype characters, Strategy strategy)
{
    const Target target = writer.examine(strategy != Strategy::accessibility);
    if (target.sensitive || target.terminal)
        return {}; // nothing but the paste keys ever goes into a terminal
    const qsizetype throughBus = std::min(characters, TextInjector::kMaxAccessibilityDeletion);
    const qsizetype backspaces = std::min(characters, TextInjector::kMaxBackspaces);
    if (strategy == Strategy::accessibility)
        return {writer.remove(target, throughBus).value_or(TextInjector::Deletion{}), 0};
    if (target.webContent)
        return {{}, backspaces};
    // A deletion the bus took is never followed by keys, confirmed or not.
    if (const std::optional<TextInjector::Deletion> deleted = writer.remove(target, throughBus))
        return {*deleted, 0};
    return {{}, backspaces};
}

void report(QPromise<Insertion> &promise, Insertion outcome)
{
    promise.addResult(outcome);
    promise.finish();
}

TextInjector::PasteboardSnapshot snapshotOf(Clipboard &selection)
{
    // Concealed content (a password) is never copied into this process.
    if (selection.isConcealed())
        return TextInjector::PasteboardSnapshot{{}, true};
    return TextInjector::PasteboardSnapshot{selection.contents(), false};
}

void restore(Clipboard &selection, const TextInjector::PasteboardSnapshot &snapshot, quint64 changeCount)
{
    if (selection.changeCount() != changeCount)
        return; // somebody wrote to it since (the user copied or selected something)
    if (snapshot.concealed || snapshot.items.isEmpty())
        selection.clear();
    else
        selection.write(snapshot.items);
}

} // namespace

// A selection that holds the text of a paste, and what it held before.
struct TextInjector::HeldSelection {
    Clipboard *selection = nullptr;
    PasteboardSnapshot snapshot;
    quint64 changeCount = 0; // the selection's count just after our text went in

    void putBack() const { restore(*selection, snapshot, changeCount); }
};

// The paste whose restore is still to come.
struct TextInjector::PendingPaste {
    std::vector<HeldSelection> held; // the selections still to be put back
    InsertionPromise promise;        // null for a live paste, which reports no insertion
    bool reported = false;           // the target asked for the text
};

TextInjector::TextInjector(Accessibility &accessibility, Clipboard &clipboard, FrontApp &frontApp, Keys &keys,
                           AccessibilityUnlock &unlock, Clock &clock, QObject *parent)
    : QObject(parent), writer_(std::make_shared<const AccessibilityWriter>(accessibility, frontApp, unlock)),
      clipboard_(clipboard), keys_(keys), deadlineTimer_(clock.createTimer(this)),
      restoreTimer_(clock.createTimer(this))
{
    deadlineTimer_->setSingleShot(true);
    restoreTimer_->setSingleShot(true);
    connect(deadlineTimer_, &Timer::timeout, this, &TextInjector::pasteDeadlinePassed);
    connect(restoreTimer_, &Timer::timeout, this, &TextInjector::restoreAfterRequest);
    watch(clipboard_);
    if (Clipboard *primary = clipboard_.primarySelection())
        watch(*primary);
}

void TextInjector::watch(Clipboard &selection)
{
    connect(&selection, &Clipboard::textRequested, this,
            [this, &selection](quint64 changeCount) { textRequested(selection, changeCount); });
    connect(&selection, &Clipboard::changed, this,
            [this, &selection](quint64 changeCount) { selectionChanged(selection, changeCount); });
}

TextInjector::~TextInjector()
{
    // A paste still under way keeps its text on the clipboard; its caller learns it was not
    // confirmed.
    if (pending_)
        settlePending(false);
}

QFuture<bool> TextInjector::focusedFieldIsSensitive()
{
    return continueOn(bus_.run([writer = writer_] { return writer->examine(false).sensitive; }), this,
                      [](bool sensitive) { return sensitive; });
}

QFuture<TextInjector::Insertion> TextInjector::insert(const QString &text, Strategy strategy)
{
    if (text.isEmpty())
        return QtFuture::makeReadyFuture(Insertion::notInserted);
    auto promise = std::make_shared<QPromise<Insertion>>();
    promise->start();
    QFuture<Insertion> future = promise->future();
    continueOn(bus_.run([writer = writer_, text, strategy] { return attemptInsertion(*writer, text, strategy); }), this,
               [this, text, promise](const Attempt &attempt) {
                   answeredLate_ = attempt.answeredLate;
                   lastFieldSensitive_ = attempt.sensitive;
                   if (attempt.path)
                       lastPath_ = *attempt.path;
                   if (attempt.paste)
                       paste(text, attempt.chord, attempt.terminal, attempt.sensitive, promise);
                   else if (attempt.type)
                       report(*promise, typeWithKeys(text));
                   else
                       report(*promise, attempt.outcome);
               });
    return future;
}

QFuture<TextInjector::Deletion> TextInjector::deleteBackward(qsizetype characters, Strategy strategy)
{
    if (characters <= 0)
        return QtFuture::makeReadyFuture(Deletion{});
    return continueOn(
        bus_.run([writer = writer_, characters, strategy] { return planDeletion(*writer, characters, strategy); }),
        this, [this](const DeletionPlan &plan) {
            return plan.backspaces > 0 ? Deletion{postBackspaces(plan.backspaces), true} : plan.deletion;
        });
}

QFuture<bool> TextInjector::pasteKeepingClipboard(const QString &text)
{
    return continueOn(bus_.run([writer = writer_] { return writer->examine(false); }), this,
                      [this, text](const Target &target) {
                          if (target.sensitive)
                              return false;
                          // The caller keeps the clipboard; the primary selection of a terminal
                          // paste is the injector's to put back.
                          std::vector<Clipboard *> selections = selectionsFor(target.terminal);
                          selections.erase(selections.begin());
                          std::vector<HeldSelection> held = takeOver(selections, text, false);
                          lastLivePaste_ = clipboard_.writeText(text, true);
                          if (!postPaste(target.pasteKeys)) {
                              for (const HeldSelection &selection : held)
                                  selection.putBack();
                              return false;
                          }
                          if (!held.empty())
                              holdUntilRead(std::move(held), nullptr);
                          return true;
                      });
}

TextInjector::PasteboardSnapshot TextInjector::snapshotPasteboard()
{
    return snapshotOf(clipboard_);
}

void TextInjector::restorePasteboard(const PasteboardSnapshot &snapshot, quint64 changeCount)
{
    restore(clipboard_, snapshot, changeCount);
}

TextInjector::Insertion TextInjector::typeWithKeys(const QString &text)
{
    if (const Outcome<> typed = keys_.postText(text); !typed) {
        // Keys may have typed part of it: pasting it all now could put it in twice.
        qCWarning(Log::injection()) << "the text could not be typed:" << typed.error().text;
        return Insertion::notInserted;
    }
    return Insertion::inserted;
}

void TextInjector::paste(const QString &text, PasteChord chord, bool terminal, bool secret,
                         const InsertionPromise &promise)
{
    std::vector<HeldSelection> held = takeOver(selectionsFor(terminal), text, secret);
    if (!postPaste(chord)) {
        for (const HeldSelection &selection : held)
            selection.putBack();
        report(*promise, Insertion::notInserted);
        return;
    }
    holdUntilRead(std::move(held), promise);
}

std::vector<Clipboard *> TextInjector::selectionsFor(bool terminal)
{
    std::vector<Clipboard *> selections{&clipboard_};
    if (Clipboard *primary = clipboard_.primarySelection(); terminal && primary)
        selections.push_back(primary);
    return selections;
}

std::vector<TextInjector::HeldSelection> TextInjector::takeOver(const std::vector<Clipboard *> &selections,
                                                                const QString &text, bool secret)
{
    std::vector<HeldSelection> previous;
    if (pending_)
        previous = settlePending(false);
    std::vector<HeldSelection> held;
    for (Clipboard *selection : selections) {
        HeldSelection entry{selection, {}, 0};
        const auto earlier = std::find_if(previous.begin(), previous.end(),
                                          [&](const HeldSelection &p) { return p.selection == selection; });
        if (earlier != previous.end() && selection->changeCount() == earlier->changeCount) {
            // The selection still holds the previous paste's text: what the user had is that
            // paste's snapshot, not our text.
            entry.snapshot = earlier->snapshot;
        } else {
            entry.snapshot = snapshotOf(*selection);
        }
        if (earlier != previous.end())
            previous.erase(earlier);
        held.push_back(std::move(entry));
    }
    // A selection of the previous paste that this one leaves alone gets its content back now.
    for (const HeldSelection &entry : previous)
        entry.putBack();
    for (HeldSelection &entry : held)
        entry.changeCount = secret ? entry.selection->writeSecretText(text) : entry.selection->writeText(text, true);
    return held;
}

void TextInjector::holdUntilRead(std::vector<HeldSelection> held, const InsertionPromise &promise)
{
    pending_ = std::make_unique<PendingPaste>();
    pending_->held = std::move(held);
    pending_->promise = promise;
    deadlineTimer_->start(kPasteDeadline);
}

bool TextInjector::postPaste(PasteChord chord)
{
    const std::vector<quint16> modifiers = PasteKeys::modifiers(chord);
    std::vector<quint16> held;
    // Every held key is released, however many fail; the outcome is the last failure's.
    auto releaseHeld = [&] {
        Outcome<> released;
        for (auto key = held.rbegin(); key != held.rend(); ++key) {
            if (Outcome<> up = keys_.postKey(*key, false); !up)
                released = std::move(up);
        }
        held.clear();
        return released;
    };
    // The problem logged is the one of the key that failed last.
    auto warn = [](const Outcome<> &last, const Outcome<> &earlier) {
        const Problem &problem = last ? earlier.error() : last.error();
        qCWarning(Log::injection()) << "the paste keys could not be posted:" << problem.text;
    };
    for (const quint16 modifier : modifiers) {
        if (const Outcome<> down = keys_.postKey(modifier, true); !down) {
            warn(releaseHeld(), down);
            return false;
        }
        held.push_back(modifier);
    }
    const Outcome<> pressed = postKeyPress(PasteKeys::key(chord));
    const Outcome<> released = releaseHeld();
    if (!pressed || !released)
        warn(released, pressed);
    return pressed && released;
}

qsizetype TextInjector::postBackspaces(qsizetype count)
{
    for (qsizetype posted = 0; posted < count; ++posted) {
        if (const Outcome<> pressed = postKeyPress(kKeyBackspace); !pressed) {
            qCWarning(Log::injection()) << "Backspace could not be posted after" << posted
                                        << "keys:" << pressed.error().text;
            return posted;
        }
    }
    return count;
}

Outcome<> TextInjector::postKeyPress(quint16 code)
{
    if (Outcome<> down = keys_.postKey(code, true); !down)
        return down;
    if (Outcome<> up = keys_.postKey(code, false); !up) {
        Outcome<> again = keys_.postKey(code, false); // never leave a key held down
        return again ? up : again;
    }
    return {};
}

void TextInjector::textRequested(Clipboard &selection, quint64 changeCount)
{
    if (!pending_ || pending_->reported)
        return;
    const std::vector<HeldSelection> &held = pending_->held;
    if (std::none_of(held.begin(), held.end(), [&](const HeldSelection &entry) {
            return entry.selection == &selection && entry.changeCount == changeCount;
        }))
        return;
    if (pending_->promise)
        report(*pending_->promise, Insertion::inserted);
    pending_->reported = true;
    deadlineTimer_->stop();
    restoreTimer_->start(kRestoreAfterRequest);
}

void TextInjector::selectionChanged(Clipboard &selection, quint64 changeCount)
{
    auto heldHere = [&] {
        std::vector<HeldSelection> &held = pending_->held;
        return std::find_if(held.begin(), held.end(), [&](const HeldSelection &entry) {
            return entry.selection == &selection && entry.changeCount != changeCount;
        });
    };
    if (!pending_ || heldHere() == pending_->held.end())
        return;
    // The selection notices the target's request through the event loop: a request made just
    // before this change may not have been heard yet. It is heard now, so that a paste the
    // target took is not reported as lost.
    QCoreApplication::sendPostedEvents(&selection, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!pending_)
        return;
    // Somebody else took the selection (before or after the target asked): the new content
    // stays. A paste the target had not asked for can no longer be ours once no selection
    // holds its text.
    if (const auto entry = heldHere(); entry != pending_->held.end())
        pending_->held.erase(entry);
    if (pending_->held.empty())
        settlePending(false);
}

void TextInjector::restoreAfterRequest()
{
    if (!pending_)
        return;
    for (const HeldSelection &entry : settlePending(true))
        entry.putBack();
}

void TextInjector::pasteDeadlinePassed()
{
    if (!pending_)
        return;
    qCWarning(Log::injection()) << "the target did not take the paste within" << kPasteDeadline.count() << "ms";
    for (const HeldSelection &entry : settlePending(false))
        entry.putBack();
}

std::vector<TextInjector::HeldSelection> TextInjector::settlePending(bool taken)
{
    deadlineTimer_->stop();
    restoreTimer_->stop();
    std::unique_ptr<PendingPaste> pending = std::move(pending_);
    if (!pending->reported && pending->promise)
        report(*pending->promise, taken ? Insertion::inserted : Insertion::notInserted);
    return std::move(pending->held);
}

} // namespace ravlo
