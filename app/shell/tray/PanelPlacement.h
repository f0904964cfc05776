#pragma once

#include <screens/Screens.h>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace ravlo::shell {

// Where the tray panel opens, in Qt's global coordinates (top-left origin, y down).
//
// The panel hangs from an anchor: the tray icon's geometry when the tray gives one, else the
// pointer (a one-pixel anchor). It opens kGap below the anchor when it fits there within the
// available area of the anchor's screen, else kGap above it when it fits there, else on the
// side with more room; horizontally it is centred on the anchor. Then it is moved, when it must
// be, to lie inside that available area (its top-left corner first, for a panel larger than
// the area). The anchor's screen is the one whose whole geometry holds the anchor's centre,
// else the one nearest to it; without any screen the panel is placed by the anchor alone.
namespace PanelPlacement {

inline constexpr int kGap = 6;

// The panel's top-left corner.
QPoint place(QSize panel, const std::optional<QRect> &icon, QPoint pointer, const QList<DisplayScreen> &screens);

} // namespace PanelPlacement
} // namespace ravlo::shell
