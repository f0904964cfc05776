/*
 * Digs the held-out check out of a parsed reply and turns its two error rates into a percentage
 * and a sentence. The lookup helpers hand a missing parent on as a missing result, so fromReply
 * can chain them down the nested objects and test once at the end. Doubles become integers through
 * toInt64, which keeps the cast defined. fewerPercent decides whether there is a reduction to
 * report, and sentence has text exactly when it has a number.
 */
#include "CheckedOnYourWords.h"

#include <cmath>

namespace ravlo::shell {
namespace {

// 2^63: the first double above every 64-bit signed integer; -2^63 is the lowest of them.
constexpr double kInt64Bound = 9223372036854775808.0;

// `value` as a 64-bit integer when it is finite and, once truncated toward zero, inside the
// range; the cast is defined only then.
std::optional<std::int64_t> toInt64(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < -kInt64Bound || whole >= kInt64Bound)
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// A null parent gives null, so calls nest without checks between them: with no "latest", the
// lookups of "result" and "corrected_held_out" fall through to null as well.
const JSONValue::Object *objectAt(const JSONValue::Object *parent, const char *key)
{
    if (!parent)
        return nullptr;
    const auto found = parent->find(QString::fromLatin1(key));
    return found == parent->end() ? nullptr : found->second.toObject();
}

std::optional<double> numberAt(const JSONValue::Object *parent, const char *key)
{
    if (!parent)
        return std::nullopt;
    const auto found = parent->find(QString::fromLatin1(key));
    return found == parent->end() ? std::nullopt : found->second.toNumber();
}

std::optional<QDateTime> dateFromSeconds(std::optional<double> seconds)
{
    if (!seconds)
        return std::nullopt;
    // Rounded to the nearest millisecond, so 1700000000.5 s becomes 1700000000500 ms; a product
    // too large for 64 bits ends here as no date.
    const std::optional<std::int64_t> milliseconds = toInt64(std::round(*seconds * 1000));
    if (!milliseconds)
        return std::nullopt;
    QDateTime date = QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::UTC);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

std::optional<CheckedOnYourWords> CheckedOnYourWords::fromReply(const JSONValue::Object &reply)
{
    const JSONValue::Object *latest = objectAt(&reply, "latest");
    const JSONValue::Object *heldOut = objectAt(objectAt(latest, "result"), "corrected_held_out");
    const JSONValue::Object *after = objectAt(heldOut, "after");
    const std::optional<double> modelAlone = numberAt(objectAt(heldOut, "model_alone"), "wer");
    const std::optional<double> now = numberAt(after, "wer");
    const std::optional<double> words = numberAt(after, "words");
    if (!modelAlone || !now || !words)
        return std::nullopt;
    const std::optional<std::int64_t> wholeWords = toInt64(*words);
    if (!wholeWords)
        return std::nullopt;
    return CheckedOnYourWords{*modelAlone, *now, *wholeWords, dateFromSeconds(numberAt(latest, "finished_at"))};
}

std::optional<std::int64_t> CheckedOnYourWords::fewerPercent() const
{
    // The negated comparisons also turn away NaN rates, for which a plain modelAlone <= 0 or now
    // >= modelAlone would be false.
    if (words < 100 || !(modelAlone > 0) || !(now < modelAlone))
        return std::nullopt;
    // Rates 0.5 and 0.4375 give 0.0625 / 0.5 * 100 = 12.5, rounded to 13.
    const std::optional<std::int64_t> percent = toInt64(std::round((modelAlone - now) / modelAlone * 100));
    if (!percent || *percent < 1)
        return std::nullopt;
    return percent;
}

std::optional<QString> CheckedOnYourWords::sentence(const QLocale &locale) const
{
    const std::optional<std::int64_t> percent = fewerPercent();
    if (!percent)
        return std::nullopt;
    return QStringLiteral("Checked on ") + locale.toString(qlonglong(words)) + QStringLiteral(" of your own words: ") +
           QString::number(*percent) + QStringLiteral("% fewer mistakes than the model alone.");
}

} // namespace ravlo::shell
