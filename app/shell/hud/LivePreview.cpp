/*
 * Turns a transcript and its settled count into a painted bubble. split() trims the text and finds
 * the border between head and tail, and layOut() breaks the result into lines; heightFor() runs
 * the two for measuring and paintEvent() for drawing, so the measured height fits the drawn text.
 * setText() drops the stored layout and the next paint builds it again. Painting goes from back to
 * front: shadow and glass, text, then the glass's border.
 */
#include "LivePreview.h"

#include <text/TextClusters.h>
#include <ui/paint/Blur.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/ColorPair.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/surfaces/GlassSurface.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ravlo::shell {
namespace {

constexpr QChar kSpace(u' ');
const QString kEllipsis = QStringLiteral("\u2026");

// The UTF-16 offsets where each user-perceived character of `text` starts, and its size at the end.
std::vector<qsizetype> clusterStarts(const QString &text)
{
    std::vector<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() returns -1 past the last boundary, which ends the loop. The text "ab" gives
    // 0, 1, 2 and an empty text just 0, so the number of characters is the size less one.
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary())
        starts.push_back(at);
    starts.push_back(text.size());
    return starts;
}

// Whether the character [from, to) of `text` is exactly one U+0020.
bool isSpace(const QString &text, qsizetype from, qsizetype to)
{
    return to - from == 1 && text.at(from) == kSpace;
}

QFont bubbleFont()
{
    return ravlo::ui::uiFont(14, QFont::Medium);
}

// The bubble's text laid out at the text column's width: the head white, the tail at 50 %.
struct Laid {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
};

Laid layOut(const LivePreview::Parts &parts)
{
    Laid laid;
    const QString all = parts.head + parts.tail;
    laid.layout = std::make_shared<QTextLayout>(all, bubbleFont());
    QTextOption option(Qt::AlignLeading);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Fixed left to right, so leading alignment means the left edge even for a right-to-left
    // script.
    option.setTextDirection(Qt::LeftToRight);
    laid.layout->setTextOption(option);

    QTextCharFormat tail;
    tail.setForeground(QColor(255, 255, 255, int(std::lround(255 * LivePreview::kTailOpacity))));
    QTextCharFormat head;
    head.setForeground(QColor(Qt::white));
    QList<QTextLayout::FormatRange> formats;
    if (!parts.head.isEmpty())
        formats.append({0, int(parts.head.size()), head});
    if (!parts.tail.isEmpty())
        formats.append({int(parts.head.size()), int(parts.tail.size()), tail});
    laid.layout->setFormats(formats);

    // 468 less 18 on both sides leaves 432 points for a line.
    const double width = LivePreview::kWidth - 2 * LivePreview::kPaddingX;
    const QFontMetricsF metrics(bubbleFont());
    double y = 0;
    int lines = 0;
    laid.layout->beginLayout();
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        line.setLineWidth(width);
        // Spacing goes between lines only: three lines of 17 points come to 3 * 17 + 2 * 4.5 = 60.
        if (lines > 0)
            y += LivePreview::kLineSpacing;
        line.setPosition(QPointF(0, y));
        y += std::max(line.height(), metrics.height());
        ++lines;
    }
    laid.layout->endLayout();
    laid.height = lines > 0 ? y : metrics.height();
    return laid;
}

} // namespace

LivePreview::LivePreview(QWidget *parent) : QWidget(parent)
{
    ui::ThemeMode::forceDark(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

LivePreview::~LivePreview() = default;

void LivePreview::setText(const QString &text, int settled)
{
    if (text == text_ && settled == settled_)
        return;
    text_ = text;
    settled_ = settled;
    layout_.reset();
    setAccessibleName(parts().head + parts().tail);
    updateGeometry();
    update();
}

// For "one two three" with 9 settled and 8 kept, the last 8 characters are "wo three"; cutting
// through the first space leaves "three". Eight characters are gone, so the border is 9 - 8 = 1,
// inside the word, and moves back to 0: the head is "…" and the tail "three".
LivePreview::Parts LivePreview::split(const QString &text, int settled, int keeping)
{
    keeping = std::max(keeping, 0);
    Parts parts;
    QString kept = text;
    const qsizetype total = TextClusters::count(text);
    if (total > keeping) {
        kept = TextClusters::last(text, keeping);
        const std::vector<qsizetype> starts = clusterStarts(kept);
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            if (isSpace(kept, starts[i], starts[i + 1])) {
                kept = kept.mid(starts[i + 1]);
                break;
            }
        }
        parts.truncated = true;
    }

    const std::vector<qsizetype> starts = clusterStarts(kept);
    const qsizetype length = qsizetype(starts.size()) - 1;
    const qsizetype dropped = total - length;
    // A settled count that lies wholly in the removed text becomes 0, and one past the end becomes
    // the full length.
    qsizetype border = std::clamp<qsizetype>(qsizetype(settled) - dropped, 0, length);
    const auto spaceAt = [&](qsizetype i) { return isSpace(kept, starts[i], starts[i + 1]); };
    // A border at the very end stays put, so a fully settled text has no tail even when it ends in
    // a word. A border on a space is left too, and the tail then starts with that space.
    if (border > 0 && border < length && !spaceAt(border)) {
        while (border > 0 && !spaceAt(border - 1))
            --border;
    }

    parts.head = (parts.truncated ? kEllipsis : QString()) + kept.left(starts[border]);
    parts.tail = kept.mid(starts[border]);
    return parts;
}

LivePreview::Parts LivePreview::parts() const
{
    return split(text_, settled_, kKeeping);
}

double LivePreview::heightFor(const QString &text, int settled)
{
    // Fonts need a QGuiApplication; the 0 returned here makes StrellHUD::reservedHeightFor()
    // choose its fallback.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    const Laid laid = layOut(split(text, settled, kKeeping));
    return laid.height + 2 * kPaddingY;
}

QSize LivePreview::sizeHint() const
{
    return QSize(kWidth, int(std::ceil(heightFor(text_, settled_)))).grownBy(kRoom);
}

QRect LivePreview::bubbleRect() const
{
    // Follows the widget's actual size, not the size hint, so the bubble can be drawn at heights
    // in between while the HUD animates it.
    return rect().marginsRemoved(kRoom);
}

void LivePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble(bubbleRect());
    const QSizeF size = bubble.size();
    const QPainterPath shape = ui::roundedRect(QRectF(QPointF(0, 0), size), kCornerRadius);
    const double reach = ui::blurReach(kShadowRadius) + kShadowDown + 2;
    behind_.paint(painter, size, bubble.topLeft(), reach, [this, &shape](QPainter &p) {
        ui::drawOutsideShadow(p, shape, ui::rgb(0x000000, kShadowOpacity), kShadowRadius, QPointF(0, kShadowDown));
        ui::GlassSurface(shape, true, false).paintBehind(p, this);
    });

    if (!layout_)
        layout_ = layOut(parts()).layout;
    // The clip is confined to the text, so the border painted afterwards is not cut by it.
    painter.save();
    // While the bubble grows to a new line the text may reach past its bottom for a moment.
    painter.setClipRect(bubble);
    layout_->draw(&painter, bubble.topLeft() + QPointF(kPaddingX, kPaddingY));
    painter.restore();

    over_.paint(painter, size, bubble.topLeft(), 1,
                [this, &shape](QPainter &p) { ui::GlassSurface(shape, true, false).paintOver(p, this); });
}

} // namespace ravlo::shell
