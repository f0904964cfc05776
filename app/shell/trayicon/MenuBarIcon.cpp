#include "MenuBarIcon.h"

#include <core/state/AppState.h>
#include <engine/protocol/EngineStatus.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace ravlo::shell {
namespace {

using Case = StrellState::Case;

// The stack, in design points.
constexpr double kMarkSize = 13;
constexpr double kMarkTracking = -0.3;
constexpr double kBadgeSize = 7; // the symbol's em square
constexpr double kBadgeRise = 3;
constexpr double kSpacing = 1.5;

bool granted(const Permissions &permissions)
{
    return permissions.microphone && permissions.accessibility;
}

QString badgeFor(const StrellState &state, bool ready)
{
    switch (state.kind()) {
    case Case::error:
        return QStringLiteral("exclamationmark");
    case Case::listening:
    case Case::speaking:
        return QStringLiteral("mic.fill");
    case Case::preparing:
        return QStringLiteral("clock");
    case Case::transcribing:
        return QStringLiteral("ellipsis");
    case Case::inserting:
        return QStringLiteral("checkmark");
    case Case::idle:
    case Case::announcing:
        break;
    }
    return ready ? QString() : QStringLiteral("xmark");
}

ui::ColorPair toneFor(const StrellState &state, bool ready)
{
    switch (state.kind()) {
    case Case::announcing:
        return ui::Palette::mint;
    case Case::error:
        return ui::Palette::danger;
    case Case::idle:
        return ready ? ui::Palette::ink : ui::Palette::warning;
    case Case::speaking:
        return MenuBarIcon::kSpeakingTone;
    case Case::preparing:
        return ui::Palette::warning;
    case Case::transcribing:
        return MenuBarIcon::kTranscribingTone;
    case Case::listening:
    case Case::inserting:
        break;
    }
    return ui::Palette::ink;
}

QFont markFont()
{
    return ui::uiFont(kMarkSize, QFont::Bold, true, kMarkTracking);
}

// An image whose fonts resolve as on the screen: the design's point sizes are turned into
// pixels with the screen's font resolution (ui/tokens/Typo.h), and an image has 96 dpi of its
// own, so without this the mark would come out smaller or larger than designed.
void matchScreenResolution(QImage &image)
{
    const double dpi = 72.0 / ui::qtPointSize(1.0);
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

} // namespace

MenuBarIcon MenuBarIcon::of(const Permissions &permissions, const StrellState &state,
                            const std::optional<EngineStatus> &status, const QString &triggerAction)
{
    if (!granted(permissions))
        return {QStringLiteral("exclamationmark"), ui::Palette::warning, QStringLiteral("RAVLO needs permission")};
    const bool ready = status && status->ready;
    return {badgeFor(state, ready), toneFor(state, ready),
            ready ? QStringLiteral("RAVLO ready. ") + triggerAction + QStringLiteral(" to dictate.")
                  : QStringLiteral("RAVLO starting")};
}

MenuBarIcon MenuBarIcon::of(const AppState &state)
{
    return of(state.permissionsGranted(), state.strellState(), state.status(), state.settings().trigger.action());
}

void MenuBarIcon::paint(QPainter &painter, const QRectF &box, bool dark) const
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QFont font = markFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    const QString mark = QStringLiteral("RV");
    // The letter spacing follows the last letter too; the stack ends at the ink.
    const double markWidth = metrics.horizontalAdvance(mark) - kMarkTracking;
    const double widest = markWidth + kSpacing + kBadgeSize;

    // Design points to pixels: the stack with a badge fills the box's width.
    const double scale = box.width() / widest;
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    const QSizeF area = box.size() / scale;
    const double width = badge.isEmpty() ? markWidth : widest;
    const double middle = area.height() / 2;
    // The mark's origin on whole device pixels, so that its upright strokes stay crisp at the
    // small sizes.
    const double pixel = 1 / (scale * painter.device()->devicePixelRatioF());
    const auto snap = [pixel](double at) { return std::round(at / pixel) * pixel; };
    const double left = snap((area.width() - width) / 2);
    const QColor color = toneColor(dark);

    painter.setPen(color);
    painter.drawText(QPointF(left, snap(middle + metrics.capHeight() / 2)), mark);
    if (!badge.isEmpty()) {
        const QRectF square(left + markWidth + kSpacing, middle - kBadgeRise - kBadgeSize / 2, kBadgeSize, kBadgeSize);
        ui::drawSymbol(painter, square, badge, kBadgeSize, color, QFont::Bold);
    }
    painter.restore();
}

QImage MenuBarIcon::image(int side, qreal devicePixelRatio, bool dark) const
{
    const int pixels = int(std::lround(side * devicePixelRatio));
    if (side <= 0 || pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    matchScreenResolution(image);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, side, side), dark);
    return image;
}

QIcon MenuBarIcon::icon(bool dark) const
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        for (const int side : kSides)
            icon.addPixmap(QPixmap::fromImage(image(side, ratio, dark)));
    return icon;
}

} // namespace ravlo::shell
