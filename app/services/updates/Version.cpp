/*
 * Turns dotted text into a list of numbers, giving nothing at the first bad part, and orders two
 * such lists from their first number on.
 */
#include "Version.h"

#include <QStringList>

#include <algorithm>

namespace ravlo::updates {
namespace {

// The longest version text read: longer is no release's number.
constexpr qsizetype kLongestText = 64;

bool isDigits(const QString &part)
{
    return !part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<Version> Version::parse(const QString &text)
{
    if (text.isEmpty() || text.size() > kLongestText)
        return std::nullopt;
    std::vector<quint32> numbers;
    // Empty parts are kept: "1..2" splits into "1", "" and "2", and isDigits refuses the "".
    for (const QString &part : text.split(u'.')) {
        if (!isDigits(part))
            return std::nullopt;
        bool fits = false;
        const quint32 number = part.toUInt(&fits);
        if (!fits)
            return std::nullopt;
        numbers.push_back(number);
    }
    return Version(std::move(numbers));
}

std::strong_ordering operator<=>(const Version &a, const Version &b)
{
    const size_t length = std::max(a.numbers_.size(), b.numbers_.size());
    for (size_t i = 0; i < length; ++i) {
        // Past its end the shorter list reads as 0: for "1.2" and "1.2.1" the third pair is 0 and
        // 1, so "1.2" is less.
        const quint32 left = i < a.numbers_.size() ? a.numbers_[i] : 0;
        const quint32 right = i < b.numbers_.size() ? b.numbers_[i] : 0;
        if (left != right)
            return left <=> right;
    }
    return std::strong_ordering::equal;
}

} // namespace ravlo::updates
