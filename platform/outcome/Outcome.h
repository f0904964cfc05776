#pragma once

#include "Result.h"

#include <QString>

namespace ravlo {

// Why a call of a Linux layer did not do what it was asked: a readable sentence, worded to be
// logged or shown as it is (e.g. "no input device", "the X display has no XTEST extension"),
// and, where callers must tell failures apart, a number of the layer's own (the accessibility
// layer's AccessError); 0 where the layer has none.
struct Problem {
    QString text;
    int code = 0;

    friend bool operator==(const Problem &, const Problem &) = default;
};

// What every call of a Linux layer that can fail hands back: Outcome<> for a call that only
// does something (done, or its Problem), Outcome<T> for one that answers a value (the value,
// or the Problem that prevented it). A default-made Outcome<> is done, so `return {};`
// reports success:
//
//     Outcome<> PulseMicrophone::start()
//     {
//         if (!hasSource)
//             return Problem{QStringLiteral("no input device")};
//         ...
//         return {};
//     }
//
//     if (const Outcome<> started = microphone.start(); !started)
//         qCWarning(Log::app).noquote() << "Could not start the microphone:" << started.error().text;
template <typename T = void> using Outcome = Result<T, Problem>;

} // namespace ravlo
