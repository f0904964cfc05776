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
    const Outcome<CaretText> before = accessibility_.textAroundCaret(element, 0, 0);
    const bool beforeKnown = before.ok() && before->caret.has_value();
    const Outcome<> inserted = accessibility_.insertAtCaret(element, text);

    if (AccessError::of(inserted) == AccessError::cannotComplete && beforeKnown) {
        // The field did not answer in time but may still have taken the text: judge by where
        // the caret ended up.
        ElementTimeout longer(element, TextInjector::kLateAnswerTimeout);
        const Outcome<CaretText> after = accessibility_.textAroundCaret(element, 0, 0);
        if (!after.ok() || !after->caret || after->selectionEnd != *after->caret)
            return {false, true};
        return {*after->caret == *before->caret + accessibility_.offsetLength(element, text), true};
    }
    if (!inserted || !beforeKnown)
        return {}; // an unverifiable write counts as failed
    const Outcome<CaretText> after = accessibility_.textAroundCaret(element, 0, 0);
    if (!after.ok() || !after->caret)
        return {};
    return {*after->caret != *before->caret || after->selectionEnd != before->selectionEnd, false};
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
