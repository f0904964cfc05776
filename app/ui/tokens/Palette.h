#pragma once

#include "ColorPair.h"

// The interface's named colours. Every view takes its colours from here (or from a pair it makes
// itself); each pair is resolved when drawn, by the appearance of the widget drawing it.
namespace ravlo::ui::Palette {

inline constexpr ColorPair canvas{{0xF6F6F3}, {0x0C0C0E}};
inline constexpr ColorPair surface{{0xFFFFFF}, {0x161618}};
inline constexpr ColorPair raised{{0xF9F9F7}, {0x1D1D20}};
inline constexpr ColorPair well{{0xEFEFEB}, {0x242428}};
inline constexpr ColorPair hairline{{0xE6E5E0}, {0x2B2B30}};
inline constexpr ColorPair ink{{0x18181B}, {0xF4F4F5}};
inline constexpr ColorPair ink2{{0x5C5C66}, {0xA6A6B0}};
inline constexpr ColorPair ink3{{0x8E8E98}, {0x70707A}};
inline constexpr ColorPair inverse{{0xFFFFFF}, {0x0C0C0E}};
inline constexpr ColorPair ember{{0xE5482F}, {0xFF7A5C}};
inline constexpr ColorPair mint{{0x0B7A4E}, {0x4ADE9A}};
inline constexpr ColorPair mintWash{{0x0E8F5B, 0.10f}, {0x4ADE9A, 0.14f}};
inline constexpr ColorPair gold{{0xA86A00}, {0xF5C04A}};
inline constexpr ColorPair goldWash{{0xF5A524, 0.14f}, {0xF5C04A, 0.14f}};
inline constexpr ColorPair warning{{0x965A00}, {0xF6B544}};
inline constexpr ColorPair danger{{0xD23C3C}, {0xFF6B6B}};
// The one fixed colour: the same in day and night.
inline constexpr ColorPair night{Rgb{0x0E0E11}};

} // namespace ravlo::ui::Palette
