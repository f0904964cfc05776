/*
 * Measures and paints the row of step markers. A step's place relative to the current one decides
 * its sign, and the sign and title font decide its width, so sizeHint and paintEvent walk the
 * steps with the same helpers and spacings. A change to one walk must be made in the other, or the
 * titles no longer fit the fixed size.
 */
#include "StepBar.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::settings {

namespace {
constexpr double kMarkerSpacing = 14;
constexpr double kSignSpacing = 6;
constexpr double kCheckSize = 9;
constexpr double kCapsuleHeight = 6;
constexpr double kCurrentWidth = 14;
constexpr double kLaterWidth = 6;
constexpr double kTitleSize = 12.5;
} // namespace

StepBar::StepBar(SetupStep current, QWidget *parent) : QWidget(parent), current_(current)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel(current_));
}

void StepBar::setCurrent(SetupStep step)
{
    if (step == current_)
        return;
    current_ = step;
    // The name, the size and the picture all depend on the current step, so all three are renewed.
    // The size policy is fixed, so without updateGeometry the layout would keep the old width.
    setAccessibleName(accessibleLabel(current_));
    updateGeometry();
    update();
}

QString StepBar::accessibleLabel(SetupStep current)
{
    // The title goes in last, so a percent sign followed by a digit in it is not taken for a
    // placeholder.
    return QStringLiteral("Step %1 of %2: %3")
        .arg(shownPosition(current))
        .arg(allSetupSteps().size())
        .arg(title(current));
}

StepBar::Sign StepBar::sign(SetupStep step, SetupStep current)
{
    // Relies on the enum values of SetupStep rising in the order of the steps.
    if (int(step) < int(current))
        return Sign::done;
    return step == current ? Sign::current : Sign::later;
}

QFont StepBar::titleFont(bool current)
{
    return ui::uiFont(kTitleSize, current ? QFont::DemiBold : QFont::Medium, true);
}

double StepBar::signWidth(Sign sign)
{
    switch (sign) {
    case Sign::done:
        return kCheckSize;
    case Sign::current:
        return kCurrentWidth;
    case Sign::later:
        return kLaterWidth;
    }
    // Reached only by a value outside the enum; a new sign needs its own case above.
    return 0;
}

QSize StepBar::sizeHint() const
{
    double width = 0, height = kCheckSize;
    for (const SetupStep step : allSetupSteps()) {
        const QFontMetricsF metrics(titleFont(step == current_));
        // The gap goes before every marker but the first. With two steps and the first current,
        // the width is 14 + 6 + title, 14 between, then 6 + 6 + title: 46 plus both titles. With
        // the second current it is 49 plus the titles.
        if (width > 0)
            width += kMarkerSpacing;
        width += signWidth(sign(step, current_)) + kSignSpacing + metrics.horizontalAdvance(title(step));
        height = std::max(height, metrics.height());
    }
    // Rounded up, so a fraction of a point does not cut the last title.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void StepBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const double middle = height() / 2.0;
    double x = 0;
    for (const SetupStep step : allSetupSteps()) {
        const Sign kind = sign(step, current_);
        const double signW = signWidth(kind);
        if (kind == Sign::done) {
            ui::drawSymbol(painter, QRectF(x, middle - kCheckSize / 2, kCheckSize, kCheckSize), u"checkmark",
                           kCheckSize, ui::Palette::mint.on(this), QFont::Bold);
        } else {
            QColor fill = kind == Sign::current ? ui::Palette::ink.on(this) : ui::Palette::ink3.on(this);
            // Scales the colour's own alpha instead of replacing it, so a colour that is already
            // translucent becomes fainter still.
            if (kind == Sign::later)
                fill.setAlphaF(fill.alphaF() * 0.5f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(ui::capsule(QRectF(x, middle - kCapsuleHeight / 2, signW, kCapsuleHeight)));
        }
        x += signW + kSignSpacing;
        const bool isCurrent = step == current_;
        const QFont font = titleFont(isCurrent);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(isCurrent ? ui::Palette::ink.on(this) : ui::Palette::ink2.on(this));
        // Centres the text's full height on the middle line: with a middle of 8, ascent 12 and
        // descent 4, the baseline is 12 and the text spans 0 to 16.
        const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
        painter.drawText(QPointF(x, baseline), title(step));
        x += metrics.horizontalAdvance(title(step)) + kMarkerSpacing;
    }
}

} // namespace ravlo::settings
