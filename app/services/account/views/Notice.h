#pragma once

#include <ui/tokens/ColorPair.h>

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::account {

// A tinted box with a message, for a failure (tone Palette::danger) or a confirmation (tone
// Palette::mint): the symbol "exclamationmark.circle.fill" in the body font, in the tone, 1 below
// the top of the text so that it sits level with its first line, then 9 after it the text in the
// caption font and ink2, as many lines as it needs; 11 of room on every side; behind it the tone
// at 0.1 opacity in a rectangle with corners of radius 9. It stretches to the width it is given.
// The symbol is the same for every tone. The text is shown exactly as given, never as markup;
// assistive technology reads it.
class Notice : public QWidget {
    Q_OBJECT
public:
    Notice(const QString &text, ui::ColorPair tone, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    ui::ColorPair tone() const { return tone_; }
    void setTone(ui::ColorPair tone);

    // The symbol's square, in the widget's coordinates.
    QRectF symbolBox() const;

    static constexpr double kSymbolSize = 14;
    static constexpr int kInset = 11;
    static constexpr int kSpacing = 9;
    static constexpr double kRadius = 9;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::TextBlock *text_;
    ui::ColorPair tone_;
};

} // namespace ravlo::account
