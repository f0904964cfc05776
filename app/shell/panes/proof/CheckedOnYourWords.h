#pragma once

#include <engine/protocol/JSONValue.h>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace ravlo::shell {

// The engine's latest held-out check: the word error rate of the model alone and of the model
// adapted to the user, measured on corrected words of the user's own that were set aside.
struct CheckedOnYourWords {
    double modelAlone = 0;               // word error rate of the model alone (0.2 is 20 %)
    double now = 0;                      // word error rate after adaptation, on the same words
    std::int64_t words = 0;              // held-out words the check ran on
    std::optional<QDateTime> finishedAt; // UTC

    // The check in an "aes_status" reply: "latest" / "result" / "corrected_held_out" with
    // "model_alone" / "wer", "after" / "wer" and "after" / "words" (truncated toward zero), and
    // "latest" / "finished_at" in seconds since 1970 UTC when it is a number. Nothing when one of
    // the required values is absent or not a number, or when "words" is not a finite number
    // within the 64-bit range (no reading of such a count would be meaningful). A "finished_at"
    // beyond the dates a QDateTime holds leaves finishedAt absent.
    static std::optional<CheckedOnYourWords> fromReply(const JSONValue::Object &reply);

    // The reduction of the error rate in whole percent, (modelAlone − now) ÷ modelAlone × 100
    // rounded half away from zero; nothing when the check ran on fewer than 100 words, the model
    // alone made no mistakes, the adapted rate is not lower, the reduction rounds below 1, or it
    // lies outside the 64-bit range (a negative adapted rate can make it arbitrarily large).
    std::optional<std::int64_t> fewerPercent() const;

    // "Checked on 1,234 of your own words: 25% fewer mistakes than the model alone.", with the
    // word count grouped as `locale` groups digits; nothing when fewerPercent() is nothing.
    std::optional<QString> sentence(const QLocale &locale = QLocale()) const;

    friend bool operator==(const CheckedOnYourWords &, const CheckedOnYourWords &) = default;
};

} // namespace ravlo::shell
