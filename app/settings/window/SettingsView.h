#pragma once

#include "PageSources.h"

#include <core/state/Pane.h>

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace ravlo::ui {
class PaneHeader;
}

namespace ravlo::settings {

class PageArea;
class Sidebar;

// The content of the main window (the scene "settings"): the sidebar, kSidebar wide, and beside
// it the page of the state's mainPane, on the canvas. It is never laid out smaller than
// kMinimumSize, so the window cannot be made smaller either; the window manager draws the
// window's title bar, and the sidebar keeps its band of 30 at the top.
//
// Every change of mainPane builds that pane's page afresh (no page is kept: a page's search,
// open rows and confirmations start over each time it is selected) and removes the old one. A
// change made by go() is animated: the selection glides to the new row and the pages overlap
// (PageArea); a change from elsewhere (a window opened on a pane) shows the page at once.
//
// The pages: the four content panes are built from `sources` (ContentPages.h); Home, History
// and Your words scroll themselves, Commands is placed in the frame's column. A settings pane
// shows its header (title and subtitle) in the column above the page that its registered
// factory makes, or the header alone while none is registered.
//
// The members of `sources` must outlive the view. GUI thread only.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{980, 660};

    // Makes a settings pane's page, a child of `parent` (the frame's column) or not yet parented;
    // the frame takes it over either way. Called each time the pane is selected.
    using PageFactory = std::function<std::unique_ptr<QWidget>(QWidget *parent)>;

    explicit SettingsView(PageSources sources, QWidget *parent = nullptr);
    ~SettingsView() override;

    // The page of the settings pane `pane` from now on; when that pane is shown, its page is
    // built again at once. A pane registers once: a second registration, one for a content pane
    // or one without a factory is refused with a warning and changes nothing.
    void registerPage(Pane pane, PageFactory factory);

    // Selects `pane`: nothing when it is shown already; otherwise the direction becomes forward
    // when `pane` comes at or after the shown one in sidebar order, and the state's mainPane
    // becomes `pane`, animated.
    void go(Pane pane);

    // The direction of the last change made by go(); true at first.
    bool forward() const { return forward_; }
    // The pane whose page is shown.
    Pane shownPane() const { return shown_; }
    // The page of the shown pane: the content pane's own view, the settings page that its factory
    // made, or null while a settings pane shows its header alone.
    QWidget *page() const { return page_; }
    // The frame's header over the page; null for the content panes, which draw their own.
    ui::PaneHeader *header() const;

    Sidebar &sidebar() const { return *sidebar_; }
    PageArea &pageArea() const { return *area_; }

    QSize sizeHint() const override { return kMinimumSize; }
    QSize minimumSizeHint() const override { return kMinimumSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followState();
    void showPane(Pane pane, bool animated);
    std::unique_ptr<QWidget> build(Pane pane);

    PageSources sources_;
    std::map<Pane, PageFactory> factories_;
    Sidebar *sidebar_;
    PageArea *area_;
    Pane shown_;
    bool forward_ = true;
    bool going_ = false; // a change of mainPane made by go() is under way
    QPointer<QWidget> page_;
    QPointer<ui::PaneHeader> header_;
};

} // namespace ravlo::settings
