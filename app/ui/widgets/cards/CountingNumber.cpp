/*
 * Splits a text around its first number and writes it back with another value in the same format.
 * parse() records the surrounding text, the decimals and the grouping, which withValue() then
 * applies.
 */
#include "CountingNumber.h"

#include <QRegularExpression>

#include <cmath>

namespace ravlo::ui {

std::optional<CountingNumber> CountingNumber::parse(const QString &text)
{
    // The grouped form is tried first, or "1,204" would match as just "1". "12,34" is not grouped
    // in threes, so it gives 12 with ",34" left in the suffix.
    static const QRegularExpression number(QStringLiteral(R"((-?)(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d+))?)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    CountingNumber parsed;
    parsed.prefix_ = text.left(match.capturedStart());
    parsed.suffix_ = text.mid(match.capturedEnd());
    QString digits = match.captured(2);
    parsed.grouped_ = digits.contains(QLatin1Char(','));
    digits.remove(QLatin1Char(','));
    parsed.decimals_ = int(match.capturedLength(3));
    if (parsed.decimals_ > 0)
        digits += QLatin1Char('.') + match.captured(3);
    bool ok = false;
    parsed.value_ = digits.toDouble(&ok);
    if (!ok || !std::isfinite(parsed.value_))
        return std::nullopt;
    if (!match.captured(1).isEmpty())
        parsed.value_ = -parsed.value_;
    return parsed;
}

QString CountingNumber::withValue(double value) const
{
    const double scale = std::pow(10.0, decimals_);
    const double rounded = std::round(value * scale) / scale;
    QString digits = QString::number(std::abs(rounded), 'f', decimals_);
    if (grouped_) {
        const qsizetype point = digits.indexOf(QLatin1Char('.'));
        // Working from the right keeps the remaining positions valid: "1234567.5" gets commas at 4
        // and then 1, giving "1,234,567.5".
        for (qsizetype at = (point < 0 ? digits.size() : point) - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char(','));
    }
    // The sign is taken after rounding, so -0.4 without decimals is written "0", not "-0".
    const bool negative = rounded < 0;
    return prefix_ + (negative ? QStringLiteral("-") : QString()) + digits + suffix_;
}

} // namespace ravlo::ui
