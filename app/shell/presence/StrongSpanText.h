#pragma once

#include <ui/tokens/ColorPair.h>
#include <ui/tokens/Typo.h>

#include <QString>
#include <QWidget>

class QTextLayout;

namespace ravlo::shell {

// One paragraph of plain text made of three parts, the middle one in a stronger weight
// ("Dictation works as usual. " + "Hold right Ctrl" + " to start."), in one font token and
// one colour pair, wrapped at word boundaries to the widget's width. Every part is shown exactly
// as given, never read as markup. Its height follows its width (heightForWidth). The accessible
// name is the whole text.
class StrongSpanText : public QWidget {
    Q_OBJECT
public:
    StrongSpanText(const QString &before, const QString &strong, const QString &after, ui::FontToken font,
                   QFont::Weight strongWeight, ui::ColorPair color, QWidget *parent = nullptr);

    // The whole paragraph.
    QString text() const { return before_ + strong_ + after_; }
    const QString &strong() const { return strong_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the paragraph out at `width` (unbounded when not above 0) and returns its height.
    double layOut(QTextLayout &layout, double width) const;

    QString before_;
    QString strong_;
    QString after_;
    ui::FontToken font_;
    QFont::Weight strongWeight_;
    ui::ColorPair color_;
};

} // namespace ravlo::shell
