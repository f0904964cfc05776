#pragma once

#include <ui/widgets/buttons/StyledButton.h>

#include <QString>

#include <optional>

namespace ravlo::ui {
class AuraOrb;
}

namespace ravlo::shell {

// The tray panel's learned-words row, a button: on a rounded rectangle of radius 14 in
// Palette::raised (also its click area), 10 points in beside and 8 above and below, a row 12
// apart of the aura orb in the learned mood (18 points in a 30-point square), a column 2 apart
// of the count line (Typo::calloutStrong, Palette::ink) and, when given, the terms on one line
// (Typo::caption, Palette::ink3), a flexible space of at least 8, and the "chevron.right" symbol
// (11 points, bold, Palette::ink3). A press shrinks it (kPressScale). Texts are plain.
class LearnedRow : public ui::StyledButton {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 8;
    static constexpr int kSpacing = 12;
    static constexpr int kOrbFrame = 30;
    static constexpr double kOrbSize = 18;
    static constexpr int kColumnSpacing = 2;
    static constexpr int kMinimumGap = 8;
    static constexpr int kChevronSize = 11;
    static constexpr double kCornerRadius = 14;

    explicit LearnedRow(QWidget *parent = nullptr);

    QString count() const { return count_; }
    std::optional<QString> terms() const { return terms_; }
    void setTexts(const QString &count, const std::optional<QString> &terms);
    ui::AuraOrb *orb() const { return orb_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double columnHeight() const;

    ui::AuraOrb *orb_;
    QString count_;
    std::optional<QString> terms_;
};

} // namespace ravlo::shell
