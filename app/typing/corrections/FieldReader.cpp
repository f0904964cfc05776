#include "FieldReader.h"

#include "typing/insertion/AccessibilityContext.h"

#include "access/Accessibility.h"
#include "frontapp/FrontApp.h"

namespace ravlo {

FieldReader::FieldReader(Accessibility &accessibility, FrontApp &frontApp)
    : accessibility_(accessibility), frontApp_(frontApp)
{}

FieldReader::Read FieldReader::read(const AccessibleElement &element) const
{
    if (element.isNull())
        return {std::nullopt, AccessError::illegalArgument};
    const Outcome<FieldText> text = accessibility_.wholeText(element, kMaxReadOffsets);
    if (!text)
        return {std::nullopt, text.error().code};
    return {CorrectionTracker::FieldReading{text->text, std::max<qsizetype>(0, text->caret),
                                            std::max<qsizetype>(0, text->selected)},
            AccessError::none};
}

AccessibleElement FieldReader::focused() const
{
    const std::optional<FrontApplication> front = frontApp_.current();
    if (!front || front->pid == 0)
        return {};
    return accessibility_.focusedElement(front->pid);
}

AccessibleElement FieldReader::focusedIn(qint64 pid) const
{
    return pid == 0 ? AccessibleElement() : accessibility_.focusedElement(pid);
}

std::optional<std::pair<AccessibleElement, FieldReader::Read>> FieldReader::movedTo(const Field &field,
                                                                                    bool mustFollow) const
{
    if (field.pid == 0)
        return std::nullopt;
    AccessibleElement candidate = accessibility_.focusedElement(field.pid);
    if (candidate.isNull() || candidate == field.element)
        return std::nullopt;
    // The rules that allowed the watch hold for the new field too: never a password field, never
    // a password manager's window (the application in front may have changed since).
    const Outcome<ElementDescription> description = accessibility_.describe(candidate);
    if (!description || description->secure)
        return std::nullopt;
    if (const std::optional<FrontApplication> front = frontApp_.current();
        front && front->pid == field.pid &&
        AccessibilityContext::sensitiveBundleIdentifiers().contains(front->identifier))
        return std::nullopt;
    Read read = this->read(candidate);
    if (!read.reading)
        return std::nullopt;
    if (mustFollow && (!field.baseline || !CorrectionWatcher::follow(*field.baseline, read.reading->text).has_value()))
        return std::nullopt;
    return std::pair{std::move(candidate), std::move(read)};
}

} // namespace ravlo
