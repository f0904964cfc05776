#include "TextInjector.h"

#include "AccessibilityContext.h"
#include "AccessibilityUnlock.h"

#include "access/Accessibility.h"
#include "clock/Clock.h"
#include "core/base/Log.h"
#include "frontapp/FrontApp.h"
#include "keys/Keys.h"
#include "text/TextClusters.h"

#include <QPromise>

#include <vector>

namespace ravlo {

namespace {

// Gives an element a longer timeout for the calls of one step, then the previous one back.
class ElementTimeout {
public:
    ElementTimeout(const AccessibleElement &element, std::chrono::milliseconds timeout)
        : token_(element.token()), previous_(token_->timeout())
    {
        token_->setTimeout(timeout);
    }
    ~ElementTimeout() { token_->setTimeout(previous_); }
    ElementTimeout(const ElementTimeout &) = delete;
    ElementTimeout &operator=(const ElementTimeout &) = delete;

private:
    AccessibleElement::Token *token_;
    std::chrono::milliseconds previous_;
};

QFuture<bool> finished(bool result)
{
    return QtFuture::makeReadyFuture(result);
}

} // namespace

// The paste whose clipboard restore is still to come.
struct TextInjector::PendingPaste {
    PasteboardSnapshot snapshot;
    quint64 changeCount = 0; // the clipboard's count just after our text went in
    QPromise<bool> promise;
    bool reported = false; // the promise has its result
};

TextInjector::TextInjector(Accessibility &accessibility, Clipboard &clipboard, FrontApp &frontApp, Keys &keys,
                           AccessibilityUnlock &unlock, Clock &clock, QObject *parent)
    : QObject(parent), accessibility_(accessibility), clipboard_(clipboard), frontApp_(frontApp), keys_(keys),
      unlock_(unlock), clock_(clock), deadlineTimer_(clock.createTimer(this)), restoreTimer_(clock.createTimer(this))
{
    deadlineTimer_->setSingleShot(true);
    restoreTimer_->setSingleShot(true);
    connect(deadlineTimer_, &Timer::timeout, this, &TextInjector::pasteDeadlinePassed);
    connect(restoreTimer_, &Timer::timeout, this, &TextInjector::restoreAfterRequest);
    connect(&clipboard_, &Clipboard::textRequested, this, &TextInjector::textRequested);
    connect(&clipboard_, &Clipboard::changed, this, &TextInjector::clipboardChanged);
}

TextInjector::~TextInjector()
{
    // A paste still under way keeps its text on the clipboard; its caller learns it was not
    // confirmed.
    if (pending_)
        settlePending(false);
}

QFuture<bool> TextInjector::insert(const QString &text, Strategy strategy)
{
    if (text.isEmpty() || focusedIsSecure())
        return finished(false);
    switch (strategy) {
    case Strategy::accessibility:
        return finished(insertViaAccessibility(text));
    case Strategy::paste:
        return insertViaPaste(text);
    case Strategy::automatic:
        break;
    }
    if (focusedIsWebContent() || frontmostIsChromium()) {
        lastPath_ = QStringLiteral("paste (web)");
        return insertViaPaste(text);
    }
    if (insertViaAccessibility(text)) {
        lastPath_ = answeredLate_ ? QStringLiteral("accessibility, answered late") : QStringLiteral("accessibility");
        return finished(true);
    }
    lastPath_ = answeredLate_ ? QStringLiteral("paste, after a late answer") : QStringLiteral("paste");
    return insertViaPaste(text);
}

qsizetype TextInjector::deleteBackward(qsizetype characters, Strategy strategy)
{
    if (characters <= 0 || focusedIsSecure())
        return 0;
    const qsizetype throughBus = std::min(characters, kMaxAccessibilityDeletion);
    const qsizetype backspaces = std::min(characters, kMaxBackspaces);
    if (strategy == Strategy::accessibility)
        return deleteViaAccessibility(throughBus);
    if (focusedIsWebContent() || frontmostIsChromium())
        return postBackspaces(backspaces);
    if (const qsizetype deleted = deleteViaAccessibility(throughBus); deleted > 0)
        return deleted;
    return postBackspaces(backspaces);
}

bool TextInjector::pasteKeepingClipboard(const QString &text)
{
    lastLivePaste_ = clipboard_.writeText(text, true);
    return postPaste();
}

TextInjector::PasteboardSnapshot TextInjector::snapshotPasteboard()
{
    // Concealed content (a password) is never copied into this process.
    if (clipboard_.isConcealed())
        return PasteboardSnapshot{{}, true};
    return PasteboardSnapshot{clipboard_.contents(), false};
}

void TextInjector::restorePasteboard(const PasteboardSnapshot &snapshot, quint64 changeCount)
{
    if (clipboard_.changeCount() != changeCount)
        return; // somebody wrote to the clipboard since (the user copied something)
    if (snapshot.concealed || snapshot.items.isEmpty())
        clipboard_.clear();
    else
        clipboard_.write(snapshot.items);
}

qsizetype TextInjector::deleteViaAccessibility(qsizetype characters)
{
    const AccessibleElement element = focusedElement();
    if (!element)
        return 0;
    ElementTimeout longer(element, kLateAnswerTimeout);
    const AccessAnswer<CaretText> around = accessibility_.textAroundCaret(element, int(characters), 0);
    if (!around.ok() || !around->caret || around->selectionEnd != *around->caret || *around->caret < 1)
        return 0;
    // Whole characters only: the span starts at a character boundary however many UTF-16
    // units or code points its characters take.
    const QString span = around->before;
    if (span.isEmpty())
        return 0;
    const qint64 caret = *around->caret;
    const qint64 start = caret - accessibility_.offsetLength(element, span);
    if (start < 0 || accessibility_.deleteText(element, start, caret) != AccessError::none)
        return 0;
    const AccessAnswer<CaretText> after = accessibility_.textAroundCaret(element, 0, 0);
    if (!after.ok() || !after->caret || start < *after->caret)
        return 0;
    return TextClusters::count(span);
}

bool TextInjector::focusedIsWebContent()
{
    AccessibleElement element = focusedElement();
    for (int examined = 0; element && examined < kMaxWebAncestors; ++examined) {
        const AccessAnswer<ElementDescription> description = accessibility_.describe(element);
        if (description.ok() && description->role == QLatin1String("document web"))
            return true;
        element = accessibility_.parent(element);
    }
    return false;
}

bool TextInjector::frontmostIsChromium()
{
    const std::optional<FrontApplication> front = frontApp_.current();
    if (!front)
        return false;
    const std::optional<QString> folder = front->folder.isEmpty() ? std::nullopt : std::optional(front->folder);
    return unlock_.kind(front->identifier, folder) != AccessibilityUnlock::Kind::other;
}

bool TextInjector::insertViaAccessibility(const QString &text)
{
    const AccessibleElement element = focusedElement();
    if (!element)
        return false;
    const AccessAnswer<ElementDescription> description = accessibility_.describe(element);
    if (!description.ok() || !description->editable || description->secure)
        return false;
    const AccessAnswer<CaretText> before = accessibility_.textAroundCaret(element, 0, 0);
    const bool beforeKnown = before.ok() && before->caret.has_value();
    answeredLate_ = false;
    const int error = accessibility_.insertAtCaret(element, text);

    if (error == AccessError::cannotComplete && beforeKnown) {
        // The field did not answer in time but may still have taken the text: judge by where
        // the caret ended up.
        answeredLate_ = true;
        ElementTimeout longer(element, kLateAnswerTimeout);
        const AccessAnswer<CaretText> after = accessibility_.textAroundCaret(element, 0, 0);
        if (!after.ok() || !after->caret || after->selectionEnd != *after->caret)
            return false;
        return *after->caret == *before->caret + accessibility_.offsetLength(element, text);
    }
    if (error != AccessError::none || !beforeKnown)
        return false; // an unverifiable write counts as failed
    const AccessAnswer<CaretText> after = accessibility_.textAroundCaret(element, 0, 0);
    if (!after.ok() || !after->caret)
        return false;
    return *after->caret != *before->caret || after->selectionEnd != before->selectionEnd;
}

QFuture<bool> TextInjector::insertViaPaste(const QString &text)
{
    PasteboardSnapshot snapshot;
    if (pending_ && clipboard_.changeCount() == pending_->changeCount) {
        // The clipboard still holds the previous paste's text: what the user had is that
        // paste's snapshot, not our text.
        snapshot = pending_->snapshot;
        settlePending(false);
    } else {
        if (pending_)
            settlePending(false);
        snapshot = snapshotPasteboard();
    }
    const quint64 changeCount = clipboard_.writeText(text, true);
    if (!postPaste()) {
        restorePasteboard(snapshot, changeCount);
        return finished(false);
    }
    pending_ = std::make_unique<PendingPaste>();
    pending_->snapshot = std::move(snapshot);
    pending_->changeCount = changeCount;
    pending_->promise.start();
    QFuture<bool> future = pending_->promise.future();
    deadlineTimer_->start(kPasteDeadline);
    return future;
}

AccessibleElement TextInjector::focusedElement()
{
    if (!accessibility_.isTrusted())
        return {};
    const std::optional<FrontApplication> front = frontApp_.current();
    if (!front || front->pid == 0)
        return {};
    return accessibility_.focusedElement(front->pid);
}

bool TextInjector::focusedIsSecure()
{
    const AccessibleElement element = focusedElement();
    if (!element)
        return false;
    const AccessAnswer<ElementDescription> description = accessibility_.describe(element);
    return description.ok() && description->secure;
}

bool TextInjector::frontIsTerminal()
{
    const std::optional<FrontApplication> front = frontApp_.current();
    return front && AccessibilityContext::fieldKindForIdentifier(front->identifier) == QLatin1String("terminal");
}

bool TextInjector::postPaste()
{
    std::vector<quint16> modifiers{kKeyControl};
    if (frontIsTerminal())
        modifiers.push_back(kKeyShift);
    std::vector<quint16> held;
    auto releaseHeld = [&] {
        bool ok = true;
        for (auto key = held.rbegin(); key != held.rend(); ++key)
            ok = keys_.postKey(*key, false) && ok;
        held.clear();
        return ok;
    };
    for (const quint16 modifier : modifiers) {
        if (!keys_.postKey(modifier, true)) {
            releaseHeld();
            qCWarning(Log::injection()) << "the paste keys could not be posted:" << keys_.lastError();
            return false;
        }
        held.push_back(modifier);
    }
    const bool pressed = postKeyPress(kKeyV);
    const bool released = releaseHeld();
    if (!pressed || !released)
        qCWarning(Log::injection()) << "the paste keys could not be posted:" << keys_.lastError();
    return pressed && released;
}

qsizetype TextInjector::postBackspaces(qsizetype count)
{
    for (qsizetype posted = 0; posted < count; ++posted) {
        if (!postKeyPress(kKeyBackspace)) {
            qCWarning(Log::injection()) << "Backspace could not be posted after" << posted
                                        << "keys:" << keys_.lastError();
            return posted;
        }
    }
    return count;
}

bool TextInjector::postKeyPress(quint16 code)
{
    if (!keys_.postKey(code, true))
        return false;
    if (!keys_.postKey(code, false)) {
        keys_.postKey(code, false); // never leave a key held down
        return false;
    }
    return true;
}

void TextInjector::textRequested(quint64 changeCount)
{
    if (!pending_ || pending_->changeCount != changeCount || pending_->reported)
        return;
    pending_->promise.addResult(true);
    pending_->promise.finish();
    pending_->reported = true;
    deadlineTimer_->stop();
    restoreTimer_->start(kRestoreAfterRequest);
}

void TextInjector::clipboardChanged(quint64 changeCount)
{
    // Somebody else took the clipboard before the target asked: the paste can no longer be
    // ours, and the new content stays.
    if (pending_ && changeCount != pending_->changeCount)
        settlePending(false);
}

void TextInjector::restoreAfterRequest()
{
    if (!pending_)
        return;
    const PasteboardSnapshot snapshot = pending_->snapshot;
    const quint64 changeCount = pending_->changeCount;
    settlePending(true);
    restorePasteboard(snapshot, changeCount);
}

void TextInjector::pasteDeadlinePassed()
{
    if (!pending_)
        return;
    qCWarning(Log::injection()) << "the target did not take the paste within" << kPasteDeadline.count() << "ms";
    const PasteboardSnapshot snapshot = pending_->snapshot;
    const quint64 changeCount = pending_->changeCount;
    settlePending(false);
    restorePasteboard(snapshot, changeCount);
}

void TextInjector::settlePending(bool taken)
{
    deadlineTimer_->stop();
    restoreTimer_->stop();
    std::unique_ptr<PendingPaste> pending = std::move(pending_);
    if (!pending->reported) {
        pending->promise.addResult(taken);
        pending->promise.finish();
    }
}

} // namespace ravlo
