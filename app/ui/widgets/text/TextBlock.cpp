#include "TextBlock.h"

#include <ui/paint/ShapedText.h>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace ravlo::ui {

// The laid-out lines at one width: each line's text range, and whether the last one was cut;
// once drawn, the shaped glyphs of each line as drawn (shaping is most of what drawing text
// costs, and a block is drawn again with every repaint of what lies under it).
struct TextBlock::Lines {
    std::vector<std::pair<int, int>> ranges; // start, length
    bool cut = false;
    double lineHeight = 0;
    double ascent = 0;
    struct Drawn {
        QList<QGlyphRun> glyphs; // at the line's pen position, the baseline at 0
        double x = 0;
    };
    std::optional<std::vector<Drawn>> drawn;
    // What `drawn` was shaped for.
    bool centered = false;
    Centring centring = Centring::LaidOut;
    int width = 0;
};

// How many widths a block keeps the lines of: a row's layouts ask at its width with and without
// the scroll bar, and at the natural width.
constexpr std::size_t kWidthsKept = 4;

// What the block has worked out for its text in `font`: the lines at the widths asked last (the
// newest first) and the natural size.
struct TextBlock::Cache {
    QFont font;
    std::vector<std::pair<double, Lines>> widths;
    std::optional<QSize> natural;
};

TextBlock::TextBlock(const QString &text, FontToken font, ColorPair color, int maxLines, QWidget *parent)
    : QWidget(parent), text_(text), font_(font), color_(color), maxLines_(std::max(maxLines, 0)),
      cache_(std::make_shared<Cache>())
{
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TextBlock::TextBlock(const QString &text, const QFont &font, ColorPair color, int maxLines, QWidget *parent)
    : TextBlock(text, FontToken{}, color, maxLines, parent)
{
    ownFont_ = font;
}

void TextBlock::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    *cache_ = Cache{};
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextBlock::setCentered(bool centered, Centring centring)
{
    if (centered == centered_ && centring == centring_)
        return;
    centered_ = centered;
    centring_ = centring;
    update();
}

void TextBlock::setMaxLineWidth(int points)
{
    points = std::max(points, 0);
    if (points == maxLineWidth_)
        return;
    maxLineWidth_ = points;
    cache_->natural.reset();
    updateGeometry();
    update();
}

double TextBlock::lineWidth(double width) const
{
    return maxLineWidth_ > 0 ? std::min(width, double(maxLineWidth_)) : width;
}

void TextBlock::setLineSpacing(double points)
{
    points = std::max(points, 0.0);
    if (points == lineSpacing_)
        return;
    lineSpacing_ = points;
    cache_->natural.reset();
    updateGeometry();
    update();
}

double TextBlock::stackHeight(double lines, double lineHeight) const
{
    return lines * lineHeight + std::max(lines - 1, 0.0) * lineSpacing_;
}

QFont TextBlock::currentFont() const
{
    return ownFont_ ? *ownFont_ : font_.font();
}

TextBlock::Cache &TextBlock::cache() const
{
    if (const QFont font = currentFont(); !(font == cache_->font)) {
        *cache_ = Cache{};
        cache_->font = font;
    }
    return *cache_;
}

const TextBlock::Lines &TextBlock::layoutAt(double width) const
{
    Cache &kept = cache();
    for (std::size_t i = 0; i < kept.widths.size(); ++i)
        if (kept.widths[i].first == width) {
            if (i > 0)
                std::swap(kept.widths[0], kept.widths[i]);
            return kept.widths[0].second;
        }
    Lines lines;
    const QFont &font = kept.font;
    const QFontMetricsF metrics(font);
    lines.lineHeight = metrics.height();
    lines.ascent = metrics.ascent();
    QTextLayout layout(text_, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        if (maxLines_ > 0 && int(lines.ranges.size()) == maxLines_) {
            lines.cut = true;
            break;
        }
        lines.ranges.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (kept.widths.size() == kWidthsKept)
        kept.widths.pop_back();
    kept.widths.insert(kept.widths.begin(), {width, std::move(lines)});
    return kept.widths[0].second;
}

int TextBlock::lineCount(int width) const
{
    return int(layoutAt(lineWidth(width)).ranges.size());
}

QStringList TextBlock::lines(int width) const
{
    QStringList texts;
    for (const auto &[start, length] : layoutAt(lineWidth(width)).ranges)
        texts << text_.mid(start, length).trimmed();
    return texts;
}

int TextBlock::heightForWidth(int width) const
{
    // At the natural width or wider the lines are those of the natural size: no layout is needed.
    if (const QSize natural = sizeHint(); width >= natural.width())
        return natural.height();
    const Lines &lines = layoutAt(lineWidth(width));
    return int(std::ceil(stackHeight(double(std::max<std::size_t>(lines.ranges.size(), 1)), lines.lineHeight)));
}

QSize TextBlock::sizeHint() const
{
    // As wide as the longest paragraph on one line (as the layout shapes it), as high as that
    // takes; no wider than the widest lines may be, and then as high as the lines at that width.
    if (const std::optional<QSize> &natural = cache().natural)
        return *natural;
    double widest = 0;
    const QStringList paragraphs = text_.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, cache_->font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setNumColumns(int(paragraph.size()) + 1);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    if (maxLineWidth_ > 0 && std::ceil(widest) > maxLineWidth_) {
        const Lines &lines = layoutAt(maxLineWidth_);
        const double count = double(std::max<std::size_t>(lines.ranges.size(), 1));
        cache_->natural = QSize(maxLineWidth_, int(std::ceil(stackHeight(count, lines.lineHeight))));
        return *cache_->natural;
    }
    // At that width every paragraph takes one line, so the height needs no layout of its own.
    const qsizetype lines = maxLines_ > 0 ? std::min<qsizetype>(paragraphs.size(), maxLines_) : paragraphs.size();
    const QSize natural(int(std::ceil(widest)),
                        int(std::ceil(stackHeight(double(lines), QFontMetricsF(cache_->font).height()))));
    cache_->natural = natural;
    return natural;
}

QSize TextBlock::minimumSizeHint() const
{
    const QFontMetricsF metrics(currentFont());
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("W…")))), int(std::ceil(metrics.height()))};
}

void TextBlock::shapeLines(Lines &lines) const
{
    const QFont &font = cache_->font;
    const QFontMetricsF metrics(font);
    std::vector<Lines::Drawn> drawn;
    drawn.reserve(lines.ranges.size());
    for (std::size_t i = 0; i < lines.ranges.size(); ++i) {
        const auto [start, length] = lines.ranges[i];
        QString line = text_.mid(start, length);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QChar::LineSeparator))
            line.chop(1);
        const bool last = i + 1 == lines.ranges.size();
        if (last && lines.cut)
            line = metrics.elidedText(line + QStringLiteral("…"), Qt::ElideRight, int(lineWidth(width())));
        if (centered_ && centring_ == Centring::Text)
            line = line.trimmed();
        Lines::Drawn shaped;
        shaped.x = centered_ ? std::max(0.0, (width() - metrics.horizontalAdvance(line)) / 2) : 0.0;
        shaped.glyphs = shapedLine(line, font);
        drawn.push_back(std::move(shaped));
    }
    lines.drawn = std::move(drawn);
}

void TextBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_.on(this));
    Lines &lines = const_cast<Lines &>(layoutAt(lineWidth(width())));
    if (!lines.drawn || lines.centered != centered_ || lines.centring != centring_ || lines.width != width()) {
        lines.centered = centered_;
        lines.centring = centring_;
        lines.width = width();
        shapeLines(lines);
    }
    double y = lines.ascent;
    for (const Lines::Drawn &line : std::as_const(*lines.drawn)) {
        for (const QGlyphRun &run : line.glyphs)
            painter.drawGlyphRun(QPointF(line.x, y), run);
        y += lines.lineHeight + lineSpacing_;
    }
}

} // namespace ravlo::ui
