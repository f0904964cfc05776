#pragma once

#include <ui/tokens/ColorPair.h>
#include <ui/tokens/Typo.h>

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QTextLayout;

namespace ravlo::ui {

// Plain text in one font token (or a font of its own, which may carry letter spacing, as tokens
// do not) and one colour pair, wrapped at word boundaries to the widget's width, or to
// setMaxLineWidth() when that is narrower, at most `maxLines` lines (0: as many as it needs);
// text cut by the limit ends in an ellipsis. Lines start at the leading edge, or are centred in
// the width (setCentered), and may have extra room between them (setLineSpacing, in points;
// none by default). The colour is resolved when drawn. Its height follows its width
// (heightForWidth), so a layout grows it to every line it needs up to the limit and never
// squeezes it to fewer. The text is shown exactly as given: never read as markup.
//
// Layouts ask a block's height at a few widths, over and over: the lines of the last few widths
// asked and the natural size are kept until the text or the font changes.
class TextBlock : public QWidget {
    Q_OBJECT
public:
    TextBlock(const QString &text, FontToken font, ColorPair color, int maxLines = 0, QWidget *parent = nullptr);
    TextBlock(const QString &text, const QFont &font, ColorPair color, int maxLines = 0, QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    int maxLines() const { return maxLines_; }
    // What a centred line is centred by: its width as laid out, the space it was broken at
    // included, or the width of its text alone.
    enum class Centring { LaidOut, Text };
    bool centered() const { return centered_; }
    Centring centring() const { return centring_; }
    void setCentered(bool centered, Centring centring = Centring::LaidOut);
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double points);
    // The widest the lines may be, in points; 0 (the default) leaves them as wide as the widget.
    int maxLineWidth() const { return maxLineWidth_; }
    void setMaxLineWidth(int points);
    // How wide the lines may be in a widget `width` wide.
    double lineWidth(double width) const;
    // The lines the text takes in a widget `width` wide (after the limit).
    int lineCount(int width) const;
    // Their texts, without the spaces at their ends.
    QStringList lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Lines;
    struct Cache;
    const Lines &layoutAt(double width) const;
    Cache &cache() const;
    // Shapes the lines as drawn at the widget's width into `lines.drawn`.
    void shapeLines(Lines &lines) const;
    // The height of `lines` lines of `lineHeight` with the spacing between them.
    double stackHeight(double lines, double lineHeight) const;
    QFont currentFont() const;

    QString text_;
    FontToken font_;
    std::optional<QFont> ownFont_;
    ColorPair color_;
    int maxLines_;
    bool centered_ = false;
    Centring centring_ = Centring::LaidOut;
    double lineSpacing_ = 0;
    int maxLineWidth_ = 0;
    std::shared_ptr<Cache> cache_;
};

} // namespace ravlo::ui
