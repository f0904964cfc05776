#pragma once

#include "outcome/Outcome.h"

#include <QString>

#include <optional>

namespace ravlo {

// The problem text of a layer call's outcome, none when the call was done: for assertions that
// show the problem when they fail.
//
//     EXPECT_EQ(problemText(microphone.start()), std::nullopt);
//     EXPECT_EQ(problemText(microphone.start()), QStringLiteral("no input device"));
template <typename T> std::optional<QString> problemText(const Outcome<T> &outcome)
{
    if (outcome.ok())
        return std::nullopt;
    return outcome.error().text;
}

} // namespace ravlo
