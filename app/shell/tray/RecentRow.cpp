/*
 * Shows one dictated text as a row that unfolds to its full length and offers a copy button.
 * layoutAt() is the one source of geometry: the height, the button's place and the painting all
 * derive from it and from the animated openness, so they agree at every step of the motion. A
 * click only emits toggled(); the row changes when its owner calls setOpen(), which starts the
 * animation, and each new value runs followOpen() to ask for a new height and repaint. Hovering
 * affects the painting alone.
 */
#include "RecentRow.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/PlainText.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/cards/AppIcon.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>

#include <clipboard/Clipboard.h>
#include <clock/Clock.h>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ravlo::shell {
namespace {

// Room the flexible space between the text and the chevron keeps at least.
constexpr int kMinimumGap = 8;

QString withoutBreaks(QString line)
{
    // A laid-out line's length includes the separator that ended it, which must not be drawn as a
    // character.
    while (line.endsWith(QChar::LineSeparator) || line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    return line;
}

// `text` wrapped at word boundaries (anywhere inside a word longer than the line) to `width`.
QStringList wrap(const QString &text, const QFont &font, double width)
{
    QString laidOut = text;
    // QTextLayout breaks lines at the separator character, not at a newline. The replacement is
    // one character for one, and the lines are cut from laidOut by the positions the layout
    // reports.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        lines << withoutBreaks(laidOut.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

double linesHeight(qsizetype lines, double lineHeight)
{
    // An empty text still takes one line's height. Spacing goes only between lines, so three lines
    // take three heights and two spacings.
    const qsizetype n = std::max<qsizetype>(lines, 1);
    return double(n) * lineHeight + double(n - 1) * RecentRow::kLineSpacing;
}

} // namespace

// Where everything of the row lies at one width and the current openness.
struct RecentRow::Layout {
    QRectF fill;
    QRectF text;       // the text's area now (it grows while opening)
    QStringList lines; // what is drawn in it
    double lineHeight = 0;
    QRectF meta;
    QRectF chevron;
    QPoint button;
    int height = 0;
};

// copyTransition_ is given copy_, so copy_ has to be declared before it in the class: members are
// initialised in declaration order, not in the order written here. The motion values start at
// their final positions, so a row made open appears open without an animation.
RecentRow::RecentRow(const HistoryEntry &entry, bool open, Clock &clock, Clipboard &clipboard, QWidget *parent)
    : QWidget(parent), entry_(entry), clock_(clock), clipboard_(clipboard), open_(open),
      icon_(new ui::AppIcon(entry.appName, std::nullopt, kIconSize, this)),
      copy_(new ui::InkButton(QStringLiteral("Copy"), false, this)),
      copyTransition_(new ui::BlurFadeTransition(copy_, open)),
      openValue_(new ui::MotionValue(open ? 1.0 : 0.0, ui::Motion::smooth, this)),
      hoverValue_(new ui::MotionValue(0.0, ui::Motion::snappy, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes the parent's layout ask heightForWidth(), since the wrapped text's height depends on
    // the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
    // Presses over the icon go straight to the row, so it can be clicked there too.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(entry_.text);
    setToolTip(open_ ? QString() : closedHelp());
    connect(copy_, &QAbstractButton::clicked, this, &RecentRow::copy);
    connect(openValue_, &ui::MotionValue::valueChanged, this, &RecentRow::followOpen);
    // Hover changes no geometry, so a repaint is enough; openness also changes the height and
    // therefore goes through followOpen().
    connect(hoverValue_, &ui::MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    placeParts();
}

RecentRow::~RecentRow() = default;

void RecentRow::setEntry(const HistoryEntry &entry)
{
    if (entry == entry_)
        return;
    const bool newApp = entry.appName != entry_.appName;
    entry_ = entry;
    setAccessibleName(entry_.text);
    if (newApp) {
        // The icon gets its application name on construction, so a new name needs a new widget. A
        // child added to a parent already on screen stays hidden until show() is called, and the
        // mouse attribute has to be set again.
        delete icon_;
        icon_ = new ui::AppIcon(entry_.appName, std::nullopt, kIconSize, this);
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon_->show();
    }
    updateGeometry();
    placeParts();
    update();
}

void RecentRow::setOpen(bool open, bool animated)
{
    if (open == open_)
        return;
    open_ = open;
    setToolTip(open_ ? QString() : closedHelp());
    copyTransition_->setShown(open_, animated);
    if (animated)
        openValue_->animateTo(open_ ? 1.0 : 0.0);
    else
        openValue_->setNow(open_ ? 1.0 : 0.0);
    // Called here as well as on each valueChanged, so the new height is requested at once, whether
    // or not the change is animated.
    followOpen();
}

QString RecentRow::copyLabel() const
{
    return copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QString RecentRow::closedHelp()
{
    return QStringLiteral("Click to see it whole, and copy it");
}

QString RecentRow::when(double seconds)
{
    // NaN, infinite and negative ages, such as that of an entry dated after now, end here too.
    if (!std::isfinite(seconds) || seconds < 60)
        return QStringLiteral("just now");
    // Rounds down, so 3599 seconds read "59 min ago" and 7300 read "2 h ago". Formatting the
    // double directly avoids a conversion to an integer type that a huge age could overflow.
    const auto whole = [](double value) { return QString::number(std::floor(value), 'f', 0); };
    if (seconds < 3600)
        return whole(seconds / 60) + QStringLiteral(" min ago");
    if (seconds < 86400)
        return whole(seconds / 3600) + QStringLiteral(" h ago");
    // Counts elapsed time, not calendar days: anything from 24 up to 48 hours is "yesterday", and
    // the day count starts at 2.
    if (seconds < 172800)
        return QStringLiteral("yesterday");
    return whole(seconds / 86400) + QStringLiteral(" days ago");
}

QString RecentRow::when(const QDateTime &date, const QDateTime &now)
{
    // An invalid date becomes NaN and so reads "just now".
    if (!date.isValid() || !now.isValid())
        return when(std::nan(""));
    return when(double(date.msecsTo(now)) / 1000.0);
}

QString RecentRow::metaLine(const std::optional<QString> &app, const QString &age)
{
    return app ? *app + QStringLiteral(" · ") + age : age;
}

QString RecentRow::metaLine() const
{
    return metaLine(entry_.appName, when(entry_.date, now()));
}

QStringList RecentRow::shownLines() const
{
    return layoutAt(width()).lines;
}

QDateTime RecentRow::now() const
{
    // The clock's epoch has to be the Unix one, because QDateTime counts its milliseconds from
    // there.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count());
}

double RecentRow::openness() const
{
    // Clamped because layoutAt() interpolates with it: a value of 1.05 would make the text area
    // taller than the text.
    return std::clamp(openValue_->value(), 0.0, 1.0);
}

RecentRow::Layout RecentRow::layoutAt(int width) const
{
    Layout layout;
    const double t = openness();
    const QFont textFont = ui::Typo::callout.font();
    const QFontMetricsF textMetrics(textFont);
    const QFontMetricsF metaMetrics(ui::Typo::caption.font());
    layout.lineHeight = textMetrics.height();

    const double left = kOuterPadding + kInnerPadding;
    const double right = width - kOuterPadding - kInnerPadding;
    const double top = kVerticalPadding;
    const double textX = left + kIconSize + kSpacing;
    const double chevronX = right - kChevronSize;
    // The text gets what the icon, the chevron and the gaps leave, and at least 1 so that a very
    // narrow row still wraps. It does not depend on openness, so lines never rewrap during the
    // animation.
    const double textWidth = std::max(1.0, chevronX - kSpacing - kMinimumGap - kSpacing - textX);

    const QStringList all = wrap(entry_.text, textFont, textWidth);
    const double closedHeight = linesHeight(std::min<qsizetype>(all.size(), kClosedLines), layout.lineHeight);
    const double openHeight = linesHeight(all.size(), layout.lineHeight);
    // At openness 0.5 the area is halfway between the closed and the full height.
    const double textHeight = closedHeight + (openHeight - closedHeight) * t;
    // As soon as the row begins to open, all lines are listed and the clip in paintEvent() reveals
    // them; the shortened list serves only the fully closed row. last() below needs kClosedLines
    // to be at least 1.
    if (t > 0 || all.size() <= kClosedLines) {
        layout.lines = all;
    } else {
        layout.lines = all.mid(0, kClosedLines);
        // The cut text ends in an ellipsis on its last shown line.
        QString &last = layout.lines.last();
        while (!last.isEmpty() && last.back().isSpace())
            last.chop(1);
        // The ellipsis is added by hand because the last shown line may fit the width by itself,
        // in which case elidedText() would add none. If the addition makes it too wide,
        // elidedText() shortens it.
        last = textMetrics.elidedText(last + QStringLiteral("…"), Qt::ElideRight, textWidth);
    }
    layout.text = QRectF(textX, top, textWidth, textHeight);
    layout.meta = QRectF(textX, top + textHeight + kTextSpacing, textWidth, metaMetrics.height());

    const double stackHeight = textHeight + kTextSpacing + metaMetrics.height();
    const double rowHeight = std::max({double(kIconSize), stackHeight, double(kChevronTop + kChevronSize)});
    layout.chevron = QRectF(chevronX, top + kChevronTop, kChevronSize, kChevronSize);
    layout.button = QPoint(int(left + kButtonInset), int(std::lround(top + rowHeight + kButtonGap)));
    // Room for the button opens in step with the text and is zero in a closed row.
    const double buttonRoom = (kButtonGap + copy_->sizeHint().height()) * t;
    layout.height = int(std::ceil(top + rowHeight + buttonRoom + kVerticalPadding));
    layout.fill = QRectF(kOuterPadding, 0, width - 2 * kOuterPadding, layout.height);
    return layout;
}

int RecentRow::heightForWidth(int width) const
{
    return layoutAt(width).height;
}

QSize RecentRow::sizeHint() const
{
    return {kNaturalWidth, heightForWidth(kNaturalWidth)};
}

QSize RecentRow::minimumSizeHint() const
{
    // This sum is the reverse of the text width in layoutAt(): the closing 40 is what remains for
    // the text at the minimum width.
    const int width = 2 * (kOuterPadding + kInnerPadding) + kIconSize + 3 * kSpacing + kChevronSize + kMinimumGap + 40;
    return {width, heightForWidth(width)};
}

void RecentRow::placeParts()
{
    icon_->move(kOuterPadding + kInnerPadding, kVerticalPadding);
    copy_->resize(copy_->sizeHint());
    copy_->move(layoutAt(width()).button);
}

void RecentRow::followOpen()
{
    // The parent's layout answers this request later, so the parts are moved and repainted now
    // without waiting for the new size.
    updateGeometry();
    placeParts();
    update();
}

void RecentRow::resizeEvent(QResizeEvent *)
{
    placeParts();
}

void RecentRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Layout layout = layoutAt(width());
    const double t = openness();
    // An open row stays lit with the pointer elsewhere: hover 0 and openness 1 give 1.
    const double lit = std::max(std::clamp(hoverValue_->value(), 0.0, 1.0), t);

    if (lit > 0) {
        QColor fill = ui::Palette::raised.on(this);
        fill.setAlphaF(float(fill.alphaF() * lit));
        painter.fillPath(ui::roundedRect(layout.fill, kCornerRadius), fill);
    }

    const QFont textFont = ui::Typo::callout.font();
    const QFontMetricsF textMetrics(textFont);
    painter.save();
    // Hides the lines not yet revealed. The surrounding save and restore keep the clip off the
    // meta line and the chevron.
    painter.setClipRect(layout.text.adjusted(0, 0, 0, 1));
    painter.setFont(textFont);
    painter.setPen(ui::Palette::ink.on(this));
    // drawText() with a point takes the baseline, hence the ascent added to the top.
    double y = layout.text.top() + textMetrics.ascent();
    for (const QString &line : layout.lines) {
        if (y - textMetrics.ascent() > layout.text.bottom())
            break;
        painter.drawText(QPointF(layout.text.left(), y), line);
        y += layout.lineHeight + kLineSpacing;
    }
    painter.restore();

    const QFont metaFont = ui::Typo::caption.font();
    const QFontMetricsF metaMetrics(metaFont);
    painter.setFont(metaFont);
    painter.setPen(ui::Palette::ink3.on(this));
    // The age is worked out at each paint, so it is as fresh as the last repaint.
    painter.drawText(QPointF(layout.meta.left(), layout.meta.top() + metaMetrics.ascent()),
                     metaMetrics.elidedText(metaLine(), Qt::ElideRight, layout.meta.width()));

    if (lit > 0) {
        QColor chevron = ui::Palette::ink3.on(this);
        chevron.setAlphaF(float(chevron.alphaF() * lit));
        painter.save();
        painter.translate(layout.chevron.center());
        // Turns about the chevron's own centre, from pointing down when closed to pointing up when
        // open.
        painter.rotate(180.0 * t);
        painter.translate(-layout.chevron.center());
        ui::drawSymbol(painter, layout.chevron, u"chevron.down", kChevronSize, chevron, QFont::Bold);
        painter.restore();
    }
}

void RecentRow::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    hoverValue_->animateTo(1.0);
    QWidget::enterEvent(event);
}

void RecentRow::leaveEvent(QEvent *event)
{
    hovering_ = false;
    hoverValue_->animateTo(0.0);
    QWidget::leaveEvent(event);
}

void RecentRow::mousePressEvent(QMouseEvent *event)
{
    // A press of another button clears the flag, so it cancels a left click still in progress.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void RecentRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the row cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit toggled();
}

void RecentRow::copy()
{
    // Copies the whole text, not the wrapped or shortened lines.
    clipboard_.writeText(entry_.text, false);
    setCopied(true);
    clock_.singleShot(std::chrono::milliseconds(kCopiedMs), this, [this] { setCopied(false); });
}

void RecentRow::setCopied(bool copied)
{
    copied_ = copied;
    copy_->setText(copyLabel());
    // The two labels differ in width. The button's left edge does not depend on its label, so it
    // need not be moved.
    copy_->resize(copy_->sizeHint());
}

} // namespace ravlo::shell
