#pragma once

#include <ui/widgets/cards/Card.h>

#include <QString>

namespace ravlo::ui {
class InkButton;
class WellField;
} // namespace ravlo::ui

namespace ravlo::shell {

// The add row of the Your words pane, on a card of radius 16 padded 14: the field "What it
// writes", the symbol "arrow.right" (12 points, bold, Palette::ink3), the field "What you meant"
// and the ink button "Add", 10 apart and centred. "Add" is enabled only while both fields hold
// more than spaces and tabs; a click emits submitted() with both texts exactly as typed. The
// fields keep their texts until the owner calls clear(). GUI thread only.
class AddRow : public ui::Card {
    Q_OBJECT
public:
    static constexpr int kPadding = 14;
    static constexpr int kSpacing = 10;
    static constexpr double kArrowSize = 12;

    explicit AddRow(QWidget *parent = nullptr);

    QString heard() const;
    QString meant() const;
    void clear();

    ui::WellField *heardField() const { return heard_; }
    ui::WellField *meantField() const { return meant_; }
    ui::InkButton *addButton() const { return add_; }

signals:
    void submitted(const QString &heard, const QString &meant);

private:
    void followTexts();

    ui::WellField *heard_ = nullptr;
    ui::WellField *meant_ = nullptr;
    ui::InkButton *add_ = nullptr;
};

} // namespace ravlo::shell
