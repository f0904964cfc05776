#pragma once

#include <QString>
#include <QWidget>

namespace ravlo {
class HotkeyManager;
}

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::settings {

// The line under the trigger picker that says why a key cannot be the trigger: the recorder's
// refusal (`recorded`) when there is one, otherwise the hot-key manager's registration problem
// (its combination is taken), otherwise nothing, when the line is hidden and takes no space.
// The text comes after the "exclamationmark.circle" symbol, in the caption face and the warning
// colour, wrapped onto as many lines as it needs; compact, the line is at most 260 wide (its
// owner aligns it trailing), otherwise as wide as it is given.
class ShortcutProblem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 260;

    // `hotkeys` must outlive the line; its registration problem is followed.
    ShortcutProblem(HotkeyManager &hotkeys, const QString &recorded, bool compact, QWidget *parent = nullptr);

    const QString &recorded() const { return recorded_; }
    void setRecorded(const QString &recorded);
    // The text shown now; empty when the line is hidden.
    QString text() const;
    bool compact() const { return compact_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    HotkeyManager &hotkeys_;
    QString recorded_;
    bool compact_;
    ui::TextBlock *label_;
};

} // namespace ravlo::settings
