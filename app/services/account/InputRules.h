#pragma once

#include <QString>

// The rules every text the user types into the account forms must meet before anything is
// sent to the account service. A text that breaks one ends the operation with `malformed`.
namespace ravlo::account::InputRules {

// `text` without white space and line breaks at both ends: the tab, the space separators
// (category Zs), U+000A to U+000D, U+0085 and the line and paragraph separators.
QString trimmed(const QString &text);

// Whether `text` holds a control or format character (categories Cc and Cf), such as a line
// feed or a zero-width joiner.
bool hasControlCharacter(const QString &text);

// An e-mail address or a recovery code, after trimming: not empty, no control character.
bool isAcceptableIdentifier(const QString &trimmedText);

// A password at sign-in, as typed: not empty, no control character (spaces only is accepted).
bool isAcceptableSignInPassword(const QString &password);

// A new password (sign-up, change, reset): at least 8 user-perceived characters, at most 72
// bytes in UTF-8, no control character.
bool isAcceptableNewPassword(const QString &password);

inline constexpr qsizetype kNewPasswordMinimumCharacters = 8;
inline constexpr qsizetype kNewPasswordMaximumBytes = 72;

} // namespace ravlo::account::InputRules
