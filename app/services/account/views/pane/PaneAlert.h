#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

class QPushButton;
class QVBoxLayout;

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::settings {

// The look of the Account pane's alerts: a dialog kWidth wide with the product's name as its
// window title, the heading in the strong body type over the message in the callout type, what
// the alert asks for under them, and its buttons at the bottom in the desktop's order for their
// roles. It is dressed in the interface's colours (the surface behind everything, the well under
// the buttons, ink for every text, ink3 for placeholders) in the appearance of the moment, and
// again at each change of it, so that it reads as the pane it comes from in day and in night.
// Every text is plain text. Its height follows what it holds.
//
// Shown with open(), window-modal over its parent's window, it never blocks. GUI thread only.
class PaneAlert : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;

    QString heading() const;
    QString message() const;

protected:
    PaneAlert(const QString &heading, const QString &message, QWidget *parent);

    // Adds `widget` under the message, or under the widget added last, `gap` below it.
    void addContent(QWidget *widget, int gap);
    // Adds a button with `role`; a destructive one is captioned in the danger colour.
    QPushButton *addButton(const QString &text, QDialogButtonBox::ButtonRole role);

private:
    void dress();

    ui::TextBlock *heading_;
    ui::TextBlock *message_;
    QVBoxLayout *content_;
    QDialogButtonBox *buttons_;
};

} // namespace ravlo::settings
