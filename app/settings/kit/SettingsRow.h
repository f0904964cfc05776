#pragma once

#include <ui/tokens/ColorPair.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::settings {

// One row of a settings card: the title in the body face and ink, under it the help (caption
// face, third ink, at most two lines, the row growing to show both), flexible space and the
// control on the right. Padded 18 left and right and 12 above and below, at least 50 high, its
// content centred in that height. The symbol and tint travel with the row for its callers and
// are not drawn. The row takes ownership of the control.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString &symbol, ui::ColorPair tint, const QString &title, const std::optional<QString> &help,
                QWidget *control, QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }
    ui::ColorPair tint() const { return tint_; }
    QString title() const;
    // Shows another title (a row whose title tells the outcome of its action).
    void setTitle(const QString &title);
    QWidget *control() const { return control_; }
    ui::TextBlock *helpText() const { return help_; }

private:
    QString symbol_;
    ui::ColorPair tint_;
    ui::TextBlock *title_;
    ui::TextBlock *help_ = nullptr;
    QWidget *control_;
};

} // namespace ravlo::settings
