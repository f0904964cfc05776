#pragma once

#include <ui/widgets/buttons/TonalButton.h>

namespace ravlo::shell {

// The header button of the Your words pane that opens and closes the add row: the tonal capsule
// (not destructive) labelled with a symbol and, 6 after it, the words: "plus" and "Add a word"
// while the row is closed, "xmark" and "Close" while it is open. A click emits clicked(); the
// owner flips the row and calls setAdding().
class AddToggle : public ui::TonalButton {
    Q_OBJECT
public:
    static constexpr double kSymbolSize = 12;
    static constexpr double kSymbolSpacing = 6;

    explicit AddToggle(QWidget *parent = nullptr);

    bool isAdding() const { return adding_; }
    void setAdding(bool adding);
    QString symbol() const;

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    double labelWidth() const;

    bool adding_ = false;
};

} // namespace ravlo::shell
