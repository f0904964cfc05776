#pragma once

#include <QString>

#include <compare>
#include <optional>
#include <vector>

namespace ravlo::updates {

// A release's version number: numbers separated by dots ("1.2.3", "1.10"), compared number by
// number, so "1.10" is newer than "1.9"; missing trailing numbers count as 0 ("1.2" equals
// "1.2.0"). Anything else ("dev", "1.2-beta", "1..2", " 1.2", "v1.2", a number above
// 2^32 - 1) is not a version, and parse() gives none: a release without a version number is
// never offered, nor compared.
class Version {
public:
    static std::optional<Version> parse(const QString &text);

    const std::vector<quint32> &numbers() const { return numbers_; }

    friend std::strong_ordering operator<=>(const Version &a, const Version &b);
    friend bool operator==(const Version &a, const Version &b) { return (a <=> b) == 0; }

private:
    explicit Version(std::vector<quint32> numbers) : numbers_(std::move(numbers)) {}

    std::vector<quint32> numbers_;
};

} // namespace ravlo::updates
