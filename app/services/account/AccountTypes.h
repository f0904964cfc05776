#pragma once

#include "Failure.h"

#include "outcome/Result.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace ravlo::account {

// The outcome of an account operation: its value, or the Failure that stopped it.
template <typename T = void> using AccountResult = Result<T, Failure>;

// The user a session belongs to: the service's user id, and the user object's "email" when the
// service gives it as a text (empty otherwise).
struct SignedInUser {
    QString id;
    QString email;
    friend bool operator==(const SignedInUser &, const SignedInUser &) = default;
};

// What creating an account gave: the signed-in user when the service opened a session at once
// (it is stored then), none when the address must be confirmed before the first sign-in.
struct SignUpResult {
    std::optional<SignedInUser> signedIn;
    bool needsConfirmation() const { return !signedIn.has_value(); }
};

} // namespace ravlo::account
