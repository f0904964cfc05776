#include "AccessibilityWriter.h"

#include "AccessibilityUnlock.h"

#include "access/Accessibility.h"
#include "frontapp/FrontApp.h"
#include "text/TextClusters.h"

namespace ravlo {

namespace {

const QLatin1String kWebDocumentRole("document web");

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

// Characters of the field read on each side of the insert position before a write: enough to
// tell the inserted text, at its place, from the same words elsewhere in the field.
constexpr int kContextCharacters = 16;

// What the field's text says of a write.
enum class Seen {
    landed,  // the text is at the insert position (or the field grew by it)
    absent,  // the field reads as it did before the write
    unknown, // the field changed otherwise, or could not be read
};

// The field before a write as the write changes it: a field showing only its placeholder
// holds no text of its own.
CaretText withoutPlaceholder(const CaretText &field)
{
    if (!field.showsPlaceholder)
        return field;
    CaretText empty;
    empty.caret = 0;
    return empty;
}

// Judges by the text around the caret before and after the write of `text` (`length` offsets)
// whether it landed. `before` is none when it could not be read.
Seen judge(const std::optional<CaretText> &before, const std::optional<CaretText> &after, const QString &text,
           qint64 length)
{
    if (!after || !after->caret)
        return Seen::unknown;
    const qint64 caret = *after->caret;
    const bool collapsed = after->selectionEnd == caret;
    if (!before) {
        const bool beside = after->before.endsWith(text) || after->after.startsWith(text);
        return collapsed && beside ? Seen::landed : Seen::unknown;
    }
    if (after->showsPlaceholder == before->showsPlaceholder && caret == *before->caret &&
        after->selectionEnd == before->selectionEnd && after->characterCount == before->characterCount &&
        after->before.endsWith(before->before) && after->after.startsWith(before->after))
        return Seen::absent;
    const CaretText was = withoutPlaceholder(*before);
    const qint64 start = *was.caret;
    const bool grown = after->characterCount == was.characterCount - (was.selectionEnd - start) + length;
    if (!collapsed || !grown)
        return Seen::unknown;
    const bool caretAfterIt =
        caret == start + length && after->before.endsWith(was.before + text) && after->after.startsWith(was.after);
    const bool caretBeforeIt =
        caret == start && after->before.endsWith(was.before) && after->after.startsWith(text + was.after);
    // A caret elsewhere (a program that puts it at the end of the text): the field grew by the
    // text, which is then taken as there.
    const bool caretElsewhere = caret < start || caret > start + length;
    return caretAfterIt || caretBeforeIt || caretElsewhere ? Seen::landed : Seen::unknown;
}

} // namespace

AccessibilityWriter::AccessibilityWriter(Accessibility &accessibility, FrontApp &frontApp, AccessibilityUnlock &unlock)
    : accessibility_(accessibility), frontApp_(frontApp), unlock_(unlock)
{}

AccessibilityWriter::Target AccessibilityWriter::examine(bool withWebContent) const
{
    Target target;
    const std::optional<FrontApplication> front = frontApp_.current();
    if (!front)
        return target;
    const std::optional<PasteChord> terminal = PasteKeys::ofTerminal(front->identifier, front->name);
    target.terminal = terminal.has_value();
    target.pasteKeys = terminal.value_or(PasteChord::ctrlV);
    target.webContent = withWebContent && isChromium(*front);
    if (front->pid == 0 || !accessibility_.isTrusted())
        return target;
    target.element = accessibility_.focusedElement(front->pid);
    if (!target.element)
        return target;
    const Outcome<ElementDescription> description = accessibility_.describe(target.element);
    target.sensitive = !description.ok() || description->secure;
    if (description.ok()) {
        target.editable = description->editable;
        if (!target.terminal && description->role == QLatin1String("terminal")) {
            target.terminal = true;
            target.pasteKeys = PasteKeys::kUnknownTerminal;
        }
    }
    if (withWebContent && !target.webContent)
        target.webContent = inWebContent(target.element, description.ok() ? description->role : QString());
    return target;
}

AccessibilityWriter::Write AccessibilityWriter::insert(const Target &target, const QString &text) const
{
    const AccessibleElement &element = target.element;
    if (!element || !target.editable || target.sensitive)
        return {};
    const Outcome<CaretText> read = accessibility_.textAroundCaret(element, kContextCharacters, kContextCharacters);
    const std::optional<CaretText> before =
        read.ok() && read->caret ? std::optional<CaretText>(read.value()) : std::optional<CaretText>();
    const Outcome<> inserted = accessibility_.insertAtCaret(element, text);
    const bool late = AccessError::of(inserted) == AccessError::cannotComplete;
    if (!inserted && !late)
        return {}; // refused: nothing was written

    // The read is answered only once the field has handled the write, however late.
    const int span = kContextCharacters + int(TextClusters::count(text)) + 1;
    const std::optional<CaretText> after = readWhenAnswered(element, span, span);
    switch (judge(before, after, text, accessibility_.offsetLength(element, text))) {
    case Seen::landed:
        return {true, late};
    case Seen::absent:
        return {false, late};
    case Seen::unknown:
        break;
    }
    // Pasting now could put the text in twice: a write the field answered as done stands, and
    // one it answered late may have landed.
    if (late)
        return {false, true, true};
    return {true, false};
}

std::optional<TextInjector::Deletion> AccessibilityWriter::remove(const Target &target, qsizetype characters) const
{
    const AccessibleElement &element = target.element;
    if (!element || target.sensitive)
        return std::nullopt;
    ElementTimeout longer(element, TextInjector::kLateAnswerTimeout);
    const Outcome<CaretText> around = accessibility_.textAroundCaret(element, int(characters), 0);
    if (!around.ok() || !around->caret || around->selectionEnd != *around->caret || *around->caret < 1)
        return std::nullopt;
    // Whole characters only: the span starts at a character boundary however many UTF-16
    // units or code points its characters take.
    const QString span = around->before;
    if (span.isEmpty())
        return std::nullopt;
    const qint64 caret = *around->caret;
    const qint64 start = caret - accessibility_.offsetLength(element, span);
    if (start < 0)
        return std::nullopt;
    const Outcome<> deleted = accessibility_.deleteText(element, start, caret);
    if (!deleted && AccessError::of(deleted) != AccessError::cannotComplete)
        return std::nullopt; // refused: nothing was deleted
    const qsizetype asked = TextClusters::count(span);
    const Outcome<CaretText> after = accessibility_.textAroundCaret(element, int(characters), 0);
    const bool confirmed = after.ok() && after->caret && *after->caret <= start;
    if (deleted || confirmed)
        return TextInjector::Deletion{asked, confirmed};
    // The field did not answer in time. It answers the read after it has handled the deletion:
    // a text before the caret that reads as it was means nothing was deleted; an unreadable one
    // leaves it unknown, and then no key may follow.
    const bool unchanged = after.ok() && after->caret == caret && after->selectionEnd == caret && after->before == span;
    if (unchanged)
        return std::nullopt;
    return TextInjector::Deletion{asked, false};
}

std::optional<CaretText> AccessibilityWriter::readWhenAnswered(const AccessibleElement &element, int maxBefore,
                                                               int maxAfter) const
{
    ElementTimeout longer(element, TextInjector::kLateAnswerTimeout);
    for (int reads = 0; reads < TextInjector::kMaxConfirmingReads; ++reads) {
        const Outcome<CaretText> around = accessibility_.textAroundCaret(element, maxBefore, maxAfter);
        if (around.ok())
            return around.value();
        if (AccessError::of(around) != AccessError::cannotComplete)
            return std::nullopt;
    }
    return std::nullopt;
}

bool AccessibilityWriter::inWebContent(const AccessibleElement &element, const QString &role) const
{
    if (role == kWebDocumentRole)
        return true;
    AccessibleElement ancestor = accessibility_.parent(element);
    for (int examined = 1; ancestor && examined < TextInjector::kMaxWebAncestors; ++examined) {
        const Outcome<ElementDescription> description = accessibility_.describe(ancestor);
        if (description.ok() && description->role == kWebDocumentRole)
            return true;
        ancestor = accessibility_.parent(ancestor);
    }
    return false;
}

bool AccessibilityWriter::isChromium(const FrontApplication &front) const
{
    const std::optional<QString> folder = front.folder.isEmpty() ? std::nullopt : std::optional(front.folder);
    return unlock_.kind(front.identifier, folder) != AccessibilityUnlock::Kind::other;
}

} // namespace ravlo
