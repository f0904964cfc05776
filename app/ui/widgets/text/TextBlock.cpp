#include "TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace ravlo::ui {

// The laid-out lines at one width: each line's text range, and whether the last one was cut.
struct TextBlock::Lines {
    std::vector<std::pair<int, int>> ranges; // start, length
    bool cut = false;
    double lineHeight = 0;
    double ascent = 0;
};

TextBlock::TextBlock(const QString &text, FontToken font, ColorPair color, int maxLines, QWidget *parent)
    : QWidget(parent), text_(text), font_(font), color_(color), maxLines_(std::max(maxLines, 0))
{
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

TextBlock::Lines TextBlock::layoutAt(double width) const
{
    Lines lines;
    const QFont font = font_.font();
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
    return lines;
}

int TextBlock::lineCount(int width) const
{
    return int(layoutAt(width).ranges.size());
}

int TextBlock::heightForWidth(int width) const
{
    const Lines lines = layoutAt(width);
    return int(std::ceil(std::max<std::size_t>(lines.ranges.size(), 1) * lines.lineHeight));
}

QSize TextBlock::sizeHint() const
{
    // As wide as the longest paragraph on one line (as the layout shapes it), as high as that takes.
    double widest = 0;
    for (const QString &paragraph : text_.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font_.font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setNumColumns(int(paragraph.size()) + 1);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    const int width = int(std::ceil(widest));
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const
{
    const QFontMetricsF metrics(font_.font());
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("W…")))), int(std::ceil(metrics.height()))};
}

void TextBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = font_.font();
    painter.setFont(font);
    painter.setPen(color_.on(this));
    const QFontMetricsF metrics(font);
    const Lines lines = layoutAt(width());
    double y = lines.ascent;
    for (std::size_t i = 0; i < lines.ranges.size(); ++i) {
        const auto [start, length] = lines.ranges[i];
        QString line = text_.mid(start, length);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QChar::LineSeparator))
            line.chop(1);
        const bool last = i + 1 == lines.ranges.size();
        if (last && lines.cut)
            line = metrics.elidedText(line + QStringLiteral("…"), Qt::ElideRight, width());
        painter.drawText(QPointF(0, y), line);
        y += lines.lineHeight;
    }
}

} // namespace ravlo::ui
