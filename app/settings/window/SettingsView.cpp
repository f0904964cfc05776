/*
 * Keeps the sidebar and the shown page in step with the state's mainPane. A click in the sidebar
 * reaches go(), which only writes the state; the state's signal then leads through followState()
 * to showPane(), which moves the selection, builds the page and hands it to the page area. Changes
 * made elsewhere enter at the same signal, so both kinds share one path and differ only in
 * animation.
 */
#include "SettingsView.h"

#include "ContentPages.h"
#include "PageArea.h"
#include "PageColumn.h"
#include "PageFrame.h"
#include "Sidebar.h"

#include <base/Log.h>
#include <core/state/AppState.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/aura/LiveWhileVisible.h>
#include <ui/widgets/cards/PaneHeader.h>

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace ravlo::settings {
namespace {

// The pane's index in kAllPanes, used to compare sidebar order; a pane missing from the list would
// get the list's size.
std::size_t position(Pane pane)
{
    return std::size_t(std::find(kAllPanes.begin(), kAllPanes.end(), pane) - kAllPanes.begin());
}

} // namespace

SettingsView::SettingsView(PageSources sources, QWidget *parent)
    : QWidget(parent), sources_(sources),
      sidebar_(new Sidebar(sources.state, sources.vocabulary, sources.state.mainPane(), this)),
      area_(new PageArea(this)), shown_(sources.state.mainPane())
{
    setMinimumSize(kMinimumSize);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    row->addWidget(area_, 1);
    ui::LiveWhileVisible::attach(this, sources.session);

    connect(sidebar_, &Sidebar::selected, this, &SettingsView::go);
    connect(&sources.state, &AppState::mainPaneChanged, this, &SettingsView::followState);
    // No factory can be registered yet, so a settings pane starts with its header alone until
    // registerPage() presents it again.
    area_->present(build(shown_), forward_, false);
}

SettingsView::~SettingsView() = default;

void SettingsView::registerPage(Pane pane, PageFactory factory)
{
    if (isContentPane(pane) || !factory) {
        qCWarning(Log::app()).noquote() << "The page of" << paneTitle(pane)
                                        << "cannot be registered: it is a content page, or no page is given";
        return;
    }
    if (factories_.count(pane) != 0) {
        qCWarning(Log::app()).noquote() << "The page of" << paneTitle(pane)
                                        << "is registered already; the new one is ignored";
        return;
    }
    factories_.emplace(pane, std::move(factory));
    if (pane == shown_)
        area_->present(build(pane), forward_, false);
}

void SettingsView::go(Pane pane)
{
    const Pane current = sources_.state.mainPane();
    if (pane == current)
        return;
    // Set before the state is written, because followState() hands it on during that write. Going
    // from position 1 to 4 gives true, from 4 to 1 false.
    forward_ = position(pane) >= position(current);
    // The flag covers just the state's notification, which must arrive before setMainPane()
    // returns for the change to be animated.
    going_ = true;
    sources_.state.setMainPane(pane);
    going_ = false;
}

void SettingsView::followState()
{
    // Every assignment of mainPane notifies; only a new pane changes the page.
    const Pane pane = sources_.state.mainPane();
    if (pane != shown_)
        showPane(pane, going_);
}

void SettingsView::showPane(Pane pane, bool animated)
{
    shown_ = pane;
    sidebar_->setPane(pane, animated);
    area_->present(build(pane), forward_, animated);
}

// Makes the page and records it in page_ and header_ before ownership passes to the caller. Both
// are guarded pointers, so they turn null when their widget is destroyed.
std::unique_ptr<QWidget> SettingsView::build(Pane pane)
{
    // Cleared first, since a content pane sets no header and the previous pane's must not remain.
    header_ = nullptr;
    if (isContentPane(pane)) {
        std::unique_ptr<QWidget> page = makeContentPage(pane, sources_, [this](Pane to) { go(to); });
        page_ = page.get();
        // A page that scrolls itself is returned bare; a frame is put around the others.
        if (pageScrollsItself(pane))
            return page;
        auto frame = std::make_unique<PageFrame>(pane, std::move(page));
        return frame;
    }
    auto frame = std::make_unique<PageFrame>(pane, nullptr);
    header_ = frame->column().header();
    if (const auto factory = factories_.find(pane); factory != factories_.end())
        frame->column().setPage(factory->second(&frame->column()));
    page_ = frame->column().page();
    return frame;
}

ui::PaneHeader *SettingsView::header() const
{
    return header_;
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::canvas.on(this));
}

} // namespace ravlo::settings
