#pragma once

#include <QFont>

// The interface's type. Sizes are in points of the design (one point is one logical pixel, as
// everywhere in the views); `font()` turns them into a QFont of that pixel size whatever the
// screen's font resolution. The system face is Inter; the rounded design is Comfortaa.
namespace ravlo::ui {

inline constexpr char kSystemFamily[] = "Inter";
inline constexpr char kRoundedFamily[] = "Comfortaa";

struct FontToken {
    double size = 13;
    QFont::Weight weight = QFont::Normal;
    bool rounded = false;

    QFont font() const;
};

// The Qt point size that draws `size` design points (logical pixels) on this screen.
double qtPointSize(double size);

// The system font (or the rounded design) at `size` design points. `tracking` is added between
// letters, in points.
QFont uiFont(double size, QFont::Weight weight = QFont::Normal, bool rounded = false, double tracking = 0);

namespace Typo {
inline constexpr FontToken headline{15, QFont::DemiBold};
inline constexpr FontToken body{14, QFont::Normal};
inline constexpr FontToken bodyStrong{14, QFont::DemiBold};
inline constexpr FontToken callout{13, QFont::Normal};
inline constexpr FontToken calloutStrong{13, QFont::DemiBold};
inline constexpr FontToken caption{12, QFont::Normal};
inline constexpr FontToken captionStrong{12, QFont::Medium};
inline constexpr FontToken key{12, QFont::DemiBold, true};
} // namespace Typo

namespace Theme::Typography {
inline constexpr FontToken hero{34, QFont::DemiBold};
inline constexpr FontToken hud{14, QFont::DemiBold, true};
inline constexpr FontToken title{14, QFont::Medium};
inline constexpr FontToken body{14, QFont::Normal};
inline constexpr FontToken help{12, QFont::Normal};
inline constexpr FontToken caption{12, QFont::Normal};
inline constexpr FontToken button{13, QFont::DemiBold};
} // namespace Theme::Typography

} // namespace ravlo::ui
