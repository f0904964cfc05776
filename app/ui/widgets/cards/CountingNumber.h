#pragma once

#include <QString>

#include <optional>

namespace ravlo::ui {

// The number inside a figure's text ("1,204", "92%", "3.5 h", "-12 words"), so that a counting
// transition can show the text with any number in between: the text before and after the first
// number stay, and the number is written with the same count of decimals and the same thousands
// grouping (commas) as the original.
class CountingNumber {
public:
    // The first number of `text` (digits, optionally grouped by commas in threes, optionally a
    // decimal point and digits, optionally led by "-"), or none.
    static std::optional<CountingNumber> parse(const QString &text);

    double value() const { return value_; }
    // The text with its number replaced by `value`, rounded to the original's decimals.
    QString withValue(double value) const;

private:
    QString prefix_;
    QString suffix_;
    double value_ = 0;
    int decimals_ = 0;
    bool grouped_ = false;
};

} // namespace ravlo::ui
