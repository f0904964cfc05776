/*
 * Judges typed text code point by code point, except for the length limits of a new password.
 */
#include "InputRules.h"

#include "text/CodePoints.h"
#include "text/TextClusters.h"

#include <QChar>

namespace ravlo::account::InputRules {

namespace {

bool isSpaceOrLineBreak(char32_t c)
{
    // The tab and the line breaks are listed by value because their categories are not
    // Separator_Space.
    return c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
           QChar::category(c) == QChar::Separator_Space;
}

bool isControl(char32_t c)
{
    // Format characters count too, so an emoji sequence built with zero-width joiners is refused.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

QString trimmed(const QString &text)
{
    return CodePoints::trimmed(text, &isSpaceOrLineBreak);
}

bool hasControlCharacter(const QString &text)
{
    return CodePoints::any(text, &isControl);
}

bool isAcceptableIdentifier(const QString &trimmedText)
{
    return !trimmedText.isEmpty() && !hasControlCharacter(trimmedText);
}

bool isAcceptableSignInPassword(const QString &password)
{
    return !password.isEmpty() && !hasControlCharacter(password);
}

bool isAcceptableNewPassword(const QString &password)
{
    // The limits use different units: 24 "€" signs take 72 bytes and pass, 25 take 75 and fail.
    return TextClusters::count(password) >= kNewPasswordMinimumCharacters &&
           password.toUtf8().size() <= kNewPasswordMaximumBytes && !hasControlCharacter(password);
}

} // namespace ravlo::account::InputRules
