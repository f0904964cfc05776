#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace ravlo::ui {
class PageInEffect;
}

namespace ravlo::settings {

class LeavingPage;

// Where the main window shows its page, filling the area. present() puts a new page in place of
// the shown one. Animated, the two overlap for a moment: the old page's picture fades out
// (LeavingPage, ease-out 0.1 s) while the new page enters with PageIn from progress 0 to 1 along
// Motion::pane (from 6 below when `forward`, from 6 above otherwise); at rest the new page is
// drawn without the effect. Not animated, the new page is simply there.
//
// The old page is hidden at once (so it leaves the screen: it stops watching and drops its
// loads) and deleted when control returns to the event loop, since present() may run inside one
// of its own handlers (a Home link). GUI thread only.
class PageArea : public QWidget {
    Q_OBJECT
public:
    explicit PageArea(QWidget *parent = nullptr);
    ~PageArea() override;

    void present(std::unique_ptr<QWidget> page, bool forward, bool animated);

    // The page shown now, and while they last, the picture of the page left and the entrance of
    // the new one.
    QWidget *current() const { return current_; }
    LeavingPage *leaving() const;
    ui::PageInEffect *entrance() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void enter(bool forward);

    QPointer<QWidget> current_;
    QPointer<LeavingPage> leaving_;
};

} // namespace ravlo::settings
