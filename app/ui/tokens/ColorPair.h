#pragma once

#include <QColor>

#include <cstdint>

class QWidget;

namespace ravlo::ui {

// One sRGB colour given as 0xRRGGBB and an opacity, usable in constant tables.
struct Rgb {
    std::uint32_t hex = 0;
    float alpha = 1.0f;

    QColor color() const;

    bool operator==(const Rgb &) const = default;
};

// A colour with a day value and a night value, chosen when it is drawn: by the appearance of the
// widget doing the drawing (ThemeMode::isDark), or by a given answer. Tokens are tables of these;
// views may make their own pairs.
struct ColorPair {
    Rgb day;
    Rgb night;

    constexpr ColorPair(Rgb dayValue, Rgb nightValue) : day(dayValue), night(nightValue) {}
    // The same colour in both appearances.
    constexpr explicit ColorPair(Rgb fixed) : day(fixed), night(fixed) {}

    QColor resolve(bool dark) const { return (dark ? night : day).color(); }
    // The value for the appearance `widget` draws in.
    QColor on(const QWidget *widget) const;

    bool operator==(const ColorPair &) const = default;
};

// A colour given as 0xRRGGBB bytes, opaque unless an opacity is given.
QColor rgb(std::uint32_t hex, qreal alpha = 1.0);

} // namespace ravlo::ui
