#pragma once

#include "outcome/Outcome.h"

#include <QString>

namespace ravlo {

// Error numbers of the accessibility layer, the codes of its Problems. They keep the values the
// application's log texts have always shown ("refused -25204"), whatever the accessibility bus
// answered; the backend maps its failures onto them.
namespace AccessError {
inline constexpr int none = 0;
inline constexpr int failure = -25200;              // the call failed for another reason
inline constexpr int illegalArgument = -25201;      // an offset outside the text, an empty handle
inline constexpr int invalidElement = -25202;       // the element (or its application) is gone
inline constexpr int cannotComplete = -25204;       // no answer within the call timeout
inline constexpr int attributeUnsupported = -25205; // the element cannot do this (no text, not editable)
inline constexpr int notImplemented = -25208;       // the application does not offer this at all
inline constexpr int apiDisabled = -25211;          // the accessibility bus is off or absent
inline constexpr int secureField = -25212;          // a password field: never read, never typed into

// What the error number `code` means, as a sentence.
inline QString text(int code)
{
    switch (code) {
    case failure:
        return QStringLiteral("the accessibility call failed");
    case illegalArgument:
        return QStringLiteral("an offset outside the text, or no element");
    case invalidElement:
        return QStringLiteral("the element or its application is gone");
    case cannotComplete:
        return QStringLiteral("the application did not answer in time");
    case attributeUnsupported:
        return QStringLiteral("the element cannot do this (it shows no text or is not editable)");
    case notImplemented:
        return QStringLiteral("the application does not offer this");
    case apiDisabled:
        return QStringLiteral("the accessibility bus is off or absent");
    case secureField:
        return QStringLiteral("a password field is never read or typed into");
    }
    return QStringLiteral("accessibility error %1").arg(code);
}

// The Problem of the error number `code`; `none` stands for a failure without a reason.
inline Problem problem(int code)
{
    const int known = code == none ? failure : code;
    return Problem{text(known), known};
}

// Done for `none`, else the Problem of `code`.
inline Outcome<> outcome(int code)
{
    if (code == none)
        return {};
    return problem(code);
}

// The error number of a call's outcome: `none` when it was done.
template <typename T> int of(const Outcome<T> &outcome)
{
    return outcome ? none : outcome.error().code;
}
} // namespace AccessError

} // namespace ravlo
