#pragma once

#include "CachedLayer.h"

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QTextLayout;

namespace ravlo::shell {

// The live-preview bubble above the HUD's pill: the words recognised so far, the settled head in
// white followed directly by the tentative tail in white at 50 %, in the system font of 14
// points, medium, 4.5 points between lines, leading-aligned, as many lines as the text needs. It
// keeps at most the last 1100 user-perceived characters (split(), with a leading "…" when cut).
// Padded 18 points beside the text and 12 above and below, 468 points wide; drawn on a night
// glass in a rounded rectangle of radius 20 over an outside shadow (black at 30 %, radius 6,
// 3 points down). The widget keeps transparent room around the bubble for the shadow (kRoom):
// bubbleRect() is the bubble, and the size hint is the bubble's size grown by kRoom.
//
// Whether it is shown at all is the HUD's decision (StrellHUD::showsBubble). GUI thread only;
// split() and heightFor() are reentrant.
class LivePreview : public QWidget {
    Q_OBJECT
public:
    explicit LivePreview(QWidget *parent = nullptr);
    ~LivePreview() override;

    // The text and how many of its leading user-perceived characters are settled.
    void setText(const QString &text, int settled);
    QString text() const { return text_; }
    int settled() const { return settled_; }
    // The mood's tint, handed in by the HUD; the drawing does not use it.
    void setTint(const QColor &tint) { tint_ = tint; }
    QColor tint() const { return tint_; }

    struct Parts {
        QString head; // the settled part, after "…" when the text was cut
        QString tail; // the tentative rest
        bool truncated = false;
        bool operator==(const Parts &) const = default;
    };
    // Cuts `text` into its settled head and tentative tail. Counts are user-perceived characters
    // (grapheme clusters); a space is U+0020 only. Past `keeping` characters only the last
    // `keeping` remain, less everything up to and including their first space (all of them when
    // they hold none), and truncated is set. The settled count is reduced by the characters
    // removed and clamped to the kept text; a border inside a word moves back to its start.
    static Parts split(const QString &text, int settled, int keeping);
    // What the bubble shows now: split(text, settled, kKeeping).
    Parts parts() const;

    // The bubble within the widget.
    QRect bubbleRect() const;

    // The bubble's height for a text at the bubble's width (padding included); 0 when the text
    // cannot be laid out (no font).
    static double heightFor(const QString &text, int settled);

    QSize sizeHint() const override;

    static constexpr int kWidth = 468;
    static constexpr int kKeeping = 1100;
    static constexpr int kPaddingX = 18;
    static constexpr int kPaddingY = 12;
    static constexpr double kLineSpacing = 4.5;
    static constexpr double kCornerRadius = 20;
    static constexpr double kShadowOpacity = 0.30;
    static constexpr double kShadowRadius = 6;
    static constexpr double kShadowDown = 3;
    static constexpr double kTailOpacity = 0.5;
    static constexpr QMargins kRoom{12, 10, 12, 14};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    int settled_ = 0;
    QColor tint_;
    CachedLayer behind_;                  // the shadow and the glass under the text
    CachedLayer over_;                    // the glass's border
    std::shared_ptr<QTextLayout> layout_; // the text laid out, made again for each new text
};

} // namespace ravlo::shell
