#pragma once

#include <ui/tokens/ColorPair.h>

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class MotionValue;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::settings {

class Glyph;

// One grant of the permission page, 68 high on a rounded card (radius 20), inset 18 left and
// right: a 38-point glyph, and 16 after it the title (title font, ink) over, 3 below, the
// detail in the second ink, or "Allowed" in mint once granted (help font). Granted, the glyph
// shows a mint check mark and the card turns from the raised colour to the mint wash, moving
// with Motion::smooth. Accessibility reads "<title>, <detail or Allowed>".
class AccessRow : public QWidget {
    Q_OBJECT
public:
    AccessRow(const QString &symbol, ui::ColorPair tint, const QString &title, const QString &detail, bool granted,
              QWidget *parent = nullptr);

    bool granted() const { return granted_; }
    void setGranted(bool granted);

    QString title() const { return title_; }
    // The line under the title: the detail, or "Allowed" once granted.
    QString status() const;
    // The glyph's symbol now: the row's own, or "checkmark" once granted.
    QString glyphSymbol() const;
    // The card's fill now (between the two while it moves).
    QColor fill() const;

    static constexpr int kHeight = 68;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showGlyph();
    void changed();

    QString symbol_;
    ui::ColorPair tint_;
    QString title_;
    QString detail_;
    bool granted_;
    Glyph *glyph_ = nullptr;
    ui::TextBlock *detailText_;
    ui::TextBlock *allowedText_;
    ui::MotionValue *grant_; // 0 not granted, 1 granted
};

} // namespace ravlo::settings
