#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace ravlo::ui {
class InkButton;
class TonalButton;
} // namespace ravlo::ui

namespace ravlo::shell {

// The content of the window that says the tray icon cannot be seen: that RAVLO runs and how
// to start dictating (`hotkey`, the trigger's title, in semibold), why the icon is not there,
// how to make it visible (`advice`), and the offer to put RAVLO in the taskbar as well. 400
// points wide, as high as its text needs (sizeHint()).
//
// "OK" and Escape run `dismiss`; "Show in taskbar", the default button, and Return (or Enter)
// run `showInDock`. The keys work wherever the keyboard focus is inside the notice. The notice
// does nothing else itself: closing its window and the preference are the callbacks' business.
// It paints its own ground, so a plain window can hold it.
// Every text is shown as plain text. GUI thread only.
class MenuBarHiddenNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kPadding = 22;
    static constexpr int kSpacing = 14;

    MenuBarHiddenNotice(const QString &hotkey, const QString &advice, std::function<void()> showInDock,
                        std::function<void()> dismiss, QWidget *parent = nullptr);

    ui::TonalButton *okButton() const { return ok_; }
    ui::InkButton *showInDockButton() const { return showInDockButton_; }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The window's ground, Palette::canvas, under the content.
    void paintEvent(QPaintEvent *event) override;

private:
    void build(const QString &hotkey, const QString &advice);

    std::function<void()> showInDock_;
    std::function<void()> dismiss_;
    ui::TonalButton *ok_ = nullptr;
    ui::InkButton *showInDockButton_ = nullptr;
};

} // namespace ravlo::shell
