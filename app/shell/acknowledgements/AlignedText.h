#pragma once

#include <ui/tokens/ColorPair.h>
#include <ui/tokens/Typo.h>

#include <QWidget>

namespace ravlo::shell {

// Plain text in one font token and colour pair, wrapped at word boundaries to the widget's
// width with each line placed by `alignment` (leading, centred or trailing). Its height follows
// its width. The text is drawn exactly as given, never read as markup.
class AlignedText : public QWidget {
    Q_OBJECT
public:
    AlignedText(const QString &text, ui::FontToken font, ui::ColorPair color, Qt::Alignment alignment,
                QWidget *parent = nullptr);

    QString text() const { return text_; }
    ui::ColorPair color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int flags() const;

    QString text_;
    ui::ColorPair color_;
    Qt::Alignment alignment_;
};

} // namespace ravlo::shell
