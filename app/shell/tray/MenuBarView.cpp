/*
 * Builds a fixed-width column of header, signed-in section and footer once, then only shows, hides
 * and refills its parts. New facts enter through setFacts, which turns them into a MenuBarLook and
 * stops early if that look is unchanged; otherwise present() writes it into the widgets and
 * relayout() measures the result. Button clicks leave as actionRequested and are not carried out
 * here, while opening a recent row is handled inside through toggle(). The view sets its own
 * height and announces it with sizeChanged, so whoever holds it has to follow.
 */
#include "MenuBarView.h"
#include "HeaderTitle.h"
#include "LearnedRow.h"
#include "OpenAppButton.h"
#include "RecentRow.h"
#include "RoundedFill.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/buttons/IconButton.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/buttons/TextButton.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/cards/Stat.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>
#include <ui/widgets/surfaces/Keycap.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ravlo::shell {
namespace {

// The frame is 8 larger than the orb it holds, which leaves room around the orb inside the fixed
// widget.
constexpr int kOrbFrame = 46;
constexpr double kOrbSize = 38;
constexpr int kGearSize = 28;
constexpr double kCardRadius = 16;
constexpr int kSide = 12; // the cards' and the figures' distance from the panel's sides
constexpr double kHairline = 0.5;

QWidget *row(QWidget *parent, int spacing, std::initializer_list<QWidget *> items)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the items keep their own width and stay together at
    // the left.
    layout->addStretch(1);
    return holder;
}

} // namespace

// The look has to exist before build(), since the header's title is created from it, and the icon
// before the footer picks its button. The first present() runs without animation because there is
// no earlier look to change from. relayout() comes last, when visibility and texts are settled.
MenuBarView::MenuBarView(const PanelFacts &facts, Clock &clock, Clipboard &clipboard, QImage brandIcon, QWidget *parent)
    : QWidget(parent), facts_(facts), look_(MenuBarLook::of(facts)), clock_(clock), clipboard_(clipboard),
      brandIcon_(std::move(brandIcon))
{
    // This promises Qt that each paint covers the whole widget, so nothing is erased beforehand.
    // paintEvent keeps the promise by filling the full rectangle first; dropping that fill would
    // leave stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    build();
    present(false);
    relayout();
}

MenuBarView::~MenuBarView() = default;

// Names a button and turns its click into actionRequested with the given action. It returns the
// same pointer, so a button can be created, wired and stored in one expression. It sets no parent:
// a button made without one gets it from the layout it is added to.
template <typename Button> Button *MenuBarView::asking(Button *button, Action action, const char *name)
{
    button->setObjectName(QLatin1String(name));
    connect(button, &QAbstractButton::clicked, this, [this, action] { emit actionRequested(action); });
    return button;
}

// Wraps a widget in a holder that carries the outer margins. Hiding the holder removes the margins
// along with the widget, so an absent card leaves no gap in the column. The layout makes the
// holder the widget's parent, which is why callers may pass one without a parent.
QWidget *MenuBarView::held(QWidget *widget, QMargins margins, const char *name, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(widget);
    return holder;
}

void MenuBarView::build()
{
    column_ = new QVBoxLayout(this);
    // The view sizes itself (takeHeight): a layout on a window would otherwise hold it at
    // least as high as its parts at their narrowest.
    column_->setSizeConstraint(QLayout::SetNoConstraint);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(buildHeader());

    // The section has to exist before the builders below run, because they use it as the parent of
    // their holders. Hiding this one widget hides all signed-in parts at once.
    section_ = new QWidget(this);
    section_->setObjectName(QStringLiteral("signedIn"));
    auto *section = new QVBoxLayout(section_);
    section->setContentsMargins(0, 0, 0, kSide);
    section->setSpacing(0);
    section->addWidget(buildPermissionCard());
    section->addWidget(buildFnCard());
    section->addWidget(buildToday());
    section->addWidget(buildRecent());
    section->addWidget(buildLearned());
    column_->addWidget(section_);

    column_->addWidget(buildFooter());
}

QWidget *MenuBarView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(14);

    orb_ = new ui::AuraOrb(header);
    orb_->setObjectName(QStringLiteral("orb"));
    orb_->setOrbSize(kOrbSize);
    // The level is set once and stays at zero; only the mood changes later, in showHeader.
    orb_->setLevel(0);
    orb_->setFixedSize(kOrbFrame, kOrbFrame);
    // Presses on the orb pass through to the header behind it.
    orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(orb_, 0, Qt::AlignVCenter);

    auto *column = new QWidget(header);
    // The column is kept as a member because showLine later inserts the line between the title and
    // the sign-in button.
    headerColumn_ = new QVBoxLayout(column);
    headerColumn_->setContentsMargins(0, 0, 0, 0);
    headerColumn_->setSpacing(4);
    title_ = new HeaderTitle(look_.title, column);
    title_->setObjectName(QStringLiteral("title"));
    headerColumn_->addWidget(title_);
    auto *signIn = asking(new ui::InkButton(QStringLiteral("Sign in"), false), Action::signIn, "signInButton");
    signIn_ = held(signIn, QMargins(0, 6, 0, 0), "signIn", column);
    headerColumn_->addWidget(signIn_, 0, Qt::AlignLeft);
    layout->addWidget(column, 1, Qt::AlignVCenter);

    layout->addSpacing(8);
    gear_ = asking(new ui::IconButton(QStringLiteral("gearshape"), QStringLiteral("Settings (Ctrl+,)"),
                                      ui::Palette::ink2, kGearSize, header),
                   Action::settings, "gear");
    // Qt does not fire a hidden widget's shortcut, so Ctrl+, works only while the gear is visible,
    // which means signed in.
    gear_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The row's spacing also stands between the flexible space and the gear, which the layout
    // leaves out after a spacer item.
    gear_->setContentsMargins(14, 0, 0, 0);
    layout->addWidget(gear_, 0, Qt::AlignVCenter);
    return header;
}

QWidget *MenuBarView::buildPermissionCard()
{
    // All parts of the card are built now, whatever is missing, and showSignedIn later chooses
    // among them. The card has no parent until held() puts it in its holder at the end.
    auto *card = new RoundedFill(ui::Palette::goldWash, kCardRadius);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    staleText_ = new ui::TextBlock(
        QStringLiteral("Your corrections can't be learned until RAVLO is switched off and on in Accessibility."),
        ui::Typo::caption, ui::Palette::ink2, 0, card);
    staleText_->setObjectName(QStringLiteral("staleNotice"));
    layout->addWidget(staleText_);
    openSettings_ = asking(new ui::TonalButton(QStringLiteral("Open Accessibility settings"), false, card),
                           Action::openAccessibilitySettings, "openAccessibilitySettings");
    layout->addWidget(openSettings_, 0, Qt::AlignLeft);
    allowMicrophone_ = asking(new ui::InkButton(QStringLiteral("Allow microphone access"), false, card),
                              Action::allowMicrophone, "allowMicrophone");
    layout->addWidget(allowMicrophone_, 0, Qt::AlignLeft);
    allowAccessibility_ = asking(new ui::InkButton(QStringLiteral("Allow accessibility access"), false, card),
                                 Action::allowAccessibility, "allowAccessibility");
    layout->addWidget(allowAccessibility_, 0, Qt::AlignLeft);
    permissionCard_ = held(card, QMargins(kSide, 0, kSide, 0), "permissionCard", section_);
    return permissionCard_;
}

QWidget *MenuBarView::buildFnCard()
{
    auto *card = new RoundedFill(ui::Palette::goldWash, kCardRadius);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    // The text starts empty and showSignedIn fills it, as with the figures and the hint in the
    // other builders.
    fnText_ = new ui::TextBlock(QString(), ui::Typo::callout, ui::Palette::ink, 0, card);
    fnText_->setObjectName(QStringLiteral("fnText"));
    layout->addWidget(fnText_);
    auto *useRightAlt = asking(new ui::InkButton(QStringLiteral("Use right Alt")), Action::useRightAlt, "useRightAlt");
    auto *keyboard =
        asking(new ui::TonalButton(QStringLiteral("Keyboard settings")), Action::keyboardSettings, "keyboardSettings");
    layout->addWidget(row(card, 8, {useRightAlt, keyboard}));
    // The bottom margin of 10 separates this card from today's figures and disappears with the
    // card when its holder is hidden.
    fnCard_ = held(card, QMargins(kSide, 0, kSide, 10), "fnCard", section_);
    return fnCard_;
}

QWidget *MenuBarView::buildToday()
{
    auto *card = new RoundedFill(ui::Palette::raised, kCardRadius);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(0);
    todayWords_ = new ui::Stat(QString(), QStringLiteral("words today"), card);
    todayWords_->setObjectName(QStringLiteral("todayWords"));
    wordsPerMinute_ = new ui::Stat(QString(), QStringLiteral("words a minute"), card);
    wordsPerMinute_->setObjectName(QStringLiteral("wordsPerMinute"));
    // Equal stretch factors share the width between the two figures, so the second does not depend
    // only on the length of the first.
    layout->addWidget(todayWords_, 1, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(wordsPerMinute_, 1, Qt::AlignTop | Qt::AlignLeft);
    today_ = held(card, QMargins(kSide, 0, kSide, 0), "today", section_);
    return today_;
}

QWidget *MenuBarView::buildRecent()
{
    auto *recent = new QWidget(section_);
    recent->setObjectName(QStringLiteral("recent"));
    recentColumn_ = new QVBoxLayout(recent);
    recentColumn_->setContentsMargins(0, 16, 0, 0);
    recentColumn_->setSpacing(2);

    auto *titleRow = new QWidget(recent);
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(22, 0, 22, 6);
    titleLayout->setSpacing(0);
    titleLayout->addWidget(new ui::GroupTitle(QStringLiteral("Recent"), std::nullopt, titleRow), 0, Qt::AlignVCenter);
    titleLayout->addStretch(1);
    historyLink_ = asking(new ui::LinkButton(QStringLiteral("History"), ui::Palette::ink, titleRow), Action::history,
                          "historyLink");
    titleLayout->addWidget(historyLink_, 0, Qt::AlignVCenter);
    // The title row stays at index 0 of this column. showRecent counts on that when it inserts
    // rows from index 1.
    recentColumn_->addWidget(titleRow);

    emptyHintText_ = new ui::TextBlock(QString(), ui::Typo::callout, ui::Palette::ink2, 0);
    emptyHint_ = held(emptyHintText_, QMargins(22, 0, 22, 0), "emptyHint", recent);
    // The hint is the last item of the column; rows inserted later go in front of it.
    recentColumn_->addWidget(emptyHint_);
    return recent;
}

QWidget *MenuBarView::buildLearned()
{
    learnedRow_ = asking(new LearnedRow(), Action::learned, "learnedRow");
    learned_ = held(learnedRow_, QMargins(kSide, 8, kSide, 0), "learned", section_);
    return learned_;
}

QWidget *MenuBarView::buildFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    // A null icon selects the button's constructor without an image. The choice is made once, so a
    // later change of icon would need a new view.
    openApp_ = asking(brandIcon_.isNull() ? new OpenAppButton(footer) : new OpenAppButton(brandIcon_, footer),
                      Action::openApp, "openApp");
    layout->addWidget(openApp_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    freeModel_ = asking(new ui::TextButton(QString(), ui::Palette::ink2, footer), Action::freeModel, "freeModel");
    freeModel_->setToolTip(QStringLiteral("Rest the model now. It wakes when you speak."));
    freeTransition_ = new ui::BlurFadeTransition(freeModel_, false);
    layout->addWidget(freeModel_, 0, Qt::AlignVCenter);
    quit_ = asking(new ui::IconButton(QStringLiteral("power"), QStringLiteral("Quit RAVLO (Ctrl+Q)"), ui::Palette::ink2,
                                      kGearSize, footer),
                   Action::quit, "quit");
    // Nothing in the view hides this button, so unlike the settings shortcut Ctrl+Q also works
    // while signed out.
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    layout->addWidget(quit_, 0, Qt::AlignVCenter);
    return footer;
}

void MenuBarView::setFacts(const PanelFacts &facts)
{
    if (facts == facts_)
        return;
    // The facts are stored before the looks are compared, so the next call compares with the
    // newest ones even when nothing visible changed. A fact that does not alter the look, such as
    // a change in the fourth history entry, touches no widget.
    facts_ = facts;
    const MenuBarLook look = MenuBarLook::of(facts_);
    if (look == look_)
        return;
    look_ = look;
    present(true);
    relayout();
}

// Writes look_ into all three parts. `animated` reaches only the title and the free-model button;
// the signed-in section changes at once. Callers run relayout() afterwards, since parts may have
// come, gone or grown.
void MenuBarView::present(bool animated)
{
    showHeader(animated);
    showSignedIn();
    showFooter(animated);
}

void MenuBarView::showHeader(bool animated)
{
    title_->setText(look_.title, animated);
    orb_->setMood(look_.orbMood);
    showLine();
    signIn_->setVisible(look_.signIn);
    gear_->setVisible(look_.gear);
}

void MenuBarView::showLine()
{
    // The key gathers everything the line is drawn from. While it is unchanged the existing widget
    // stays, so a change elsewhere in the look does not rebuild the line. Any new input to the
    // line belongs in this key too.
    const LineKey key{look_.line, look_.lineText, look_.readyVerb, look_.readyKey, look_.tone};
    if (lineKey_ == key)
        return;
    lineKey_ = key;
    // Deleting a widget also takes it out of its layout. The pointer is cleared right away because
    // the `none` case returns without setting a new one, and the next change would otherwise
    // delete the old widget twice.
    delete line_;
    line_ = nullptr;
    QWidget *column = title_->parentWidget();
    switch (look_.line) {
    case MenuBarLook::Line::none:
        return;
    case MenuBarLook::Line::loading:
        line_ = new ui::TextBlock(look_.lineText, ui::Typo::caption, ui::Palette::ink2, 2, column);
        break;
    case MenuBarLook::Line::status:
        // Only the status line follows the tone; the loading and ready lines stay in the neutral
        // ink.
        line_ = new ui::TextBlock(look_.lineText, ui::Typo::caption,
                                  look_.tone == MenuBarLook::Tone::danger ? ui::Palette::danger : ui::Palette::ink2, 2,
                                  column);
        break;
    case MenuBarLook::Line::ready: {
        auto *verb = new ui::TextBlock(look_.readyVerb, ui::Typo::caption, ui::Palette::ink2, 1);
        auto *cap = new ui::Keycap(look_.readyKey, ui::Keycap::Style::Surface, false);
        cap->setObjectName(QStringLiteral("readyKey"));
        auto *speak = new ui::TextBlock(QStringLiteral("and speak"), ui::Typo::caption, ui::Palette::ink2, 1);
        // Fixed sizes keep the words at their natural width, close to the key cap, and leave the
        // spare space to the row's stretch.
        for (ui::TextBlock *words : {verb, speak})
            words->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line_ = row(column, 5, {verb, cap, speak});
        break;
    }
    }
    line_->setObjectName(QStringLiteral("line"));
    // Index 1 places the line directly under the title and above the sign-in holder.
    headerColumn_->insertWidget(1, line_);
    // Qt leaves a child hidden when it is added to a parent that is already on screen, so the new
    // line has to be shown explicitly.
    line_->show();
}

void MenuBarView::showSignedIn()
{
    section_->setVisible(look_.signedInSection);
    // Signed out, the parts keep their last contents inside the hidden section. They are written
    // again on the next signed-in look.
    if (!look_.signedInSection)
        return;
    const std::optional<MenuBarLook::PermissionCard> &card = look_.permissionCard;
    permissionCard_->setVisible(card.has_value());
    if (card) {
        // The notice and its settings button form a pair and share one flag; the two permission
        // buttons are independent of it and of each other.
        staleText_->setVisible(card->staleNotice);
        openSettings_->setVisible(card->staleNotice);
        allowMicrophone_->setVisible(card->microphone);
        allowAccessibility_->setVisible(card->accessibility);
    }
    fnCard_->setVisible(look_.fnCard.has_value());
    fnText_->setText(look_.fnCard.value_or(QString()));
    today_->setVisible(look_.today);
    todayWords_->setValue(look_.todayWords);
    wordsPerMinute_->setValue(look_.wordsPerMinute);
    showRecent();
    learned_->setVisible(look_.learned.has_value());
    if (look_.learned)
        learnedRow_->setTexts(look_.learned->count, look_.learned->terms);
}

void MenuBarView::showRecent()
{
    historyLink_->setVisible(look_.historyLink);
    emptyHint_->setVisible(look_.recent.isEmpty());
    emptyHintText_->setText(look_.emptyHint);

    // Rows are kept by identity, so that a row still shown keeps its hover and copy state.
    QHash<QString, RecentRow *> kept;
    QList<RecentRow *> shown;
    for (const HistoryEntry &entry : look_.recent) {
        if (kept.contains(entry.id))
            continue; // one row per identifier
        // take() removes the row from the old map, so after the loop that map holds just the rows
        // whose entries are gone. With old rows a, b, c and new entries d, a, b, the rows a and b
        // are reused, d is created and c is left over for deletion.
        RecentRow *row = rowsById_.take(entry.id);
        if (row) {
            row->setEntry(entry);
        } else {
            row = new RecentRow(entry, opened_ == entry.id, clock_, clipboard_, recentColumn_->parentWidget());
            // The identifier is captured by value because the connection outlives `entry`, which
            // is only a reference within this loop.
            connect(row, &RecentRow::toggled, this, [this, id = entry.id] { toggle(id); });
        }
        kept.insert(entry.id, row);
        shown << row;
    }
    qDeleteAll(rowsById_);
    // Reused rows leave the layout so that they can go back in the new order. For a row just
    // created this does nothing.
    for (RecentRow *row : shown)
        recentColumn_->removeWidget(row);
    rowsById_ = kept;
    rows_ = shown;
    for (int i = 0; i < rows_.size(); ++i) {
        // Rows 0, 1 and 2 go to indexes 1, 2 and 3, behind the title row and before the hint.
        recentColumn_->insertWidget(1 + i, rows_[i]);
        // opened_ is not cleared when its entry leaves the list, so a row with that identifier
        // opens again if the entry returns.
        rows_[i]->setOpen(opened_ == rows_[i]->entry().id);
        rows_[i]->show();
    }
}

void MenuBarView::showFooter(bool animated)
{
    openApp_->setVisible(look_.openApp);
    // When the button goes away its old text is left in place, so it still has its words while
    // fading out.
    if (look_.freeModel)
        freeModel_->setText(*look_.freeModel);
    freeTransition_->setShown(look_.freeModel.has_value(), animated);
}

void MenuBarView::toggle(const QString &id)
{
    // At most one row is open. With "a" open, toggling "b" closes a and opens b; toggling "b"
    // again leaves none open. An empty opened_ equals no identifier, so the loop then closes all
    // rows.
    opened_ = opened_ == id ? std::nullopt : std::optional<QString>(id);
    for (RecentRow *row : rows_)
        row->setOpen(opened_ == row->entry().id);
}

QList<RecentRow *> MenuBarView::rows() const
{
    return rows_;
}

QSize MenuBarView::sizeHint() const
{
    // The width is constant and the height is asked of the column at that width, so it depends on
    // the parts visible now and on their texts.
    return {kWidth, column_->totalHeightForWidth(kWidth)};
}

void MenuBarView::relayout()
{
    // A part that comes, goes or grows tells its container through a posted request, which Qt
    // carries out only for a view on screen; a view being built, or drawn without a window,
    // would keep the sizes measured before. So every part is measured afresh and every layout
    // placed, top-down (findChildren lists a container before its parts).
    const QList<QWidget *> parts = findChildren<QWidget *>();
    for (QWidget *part : parts)
        part->updateGeometry();
    // The view takes its size first, then the column places its parts, then the inner layouts
    // divide what they were given. The column is activated here as well because takeHeight returns
    // early when the height is unchanged.
    takeHeight();
    column_->activate();
    for (QWidget *part : parts)
        if (QLayout *layout = part->layout())
            layout->activate();
}

void MenuBarView::takeHeight()
{
    const QSize size = sizeHint();
    // Qt sets WA_Resized at the first explicit resize. Testing it lets a new view pass once even
    // if its default size happens to match.
    if (size == this->size() && testAttribute(Qt::WA_Resized))
        return;
    resize(size);
    column_->activate();
    // The first signal is sent from the constructor, before anyone can connect, so an owner has to
    // read size() for the initial placement.
    emit sizeChanged(size);
}

bool MenuBarView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // This catches height changes that do not come through setFacts, such as a part growing on its
    // own. It calls takeHeight rather than relayout, whose updateGeometry calls could post further
    // requests and keep the cycle going.
    if (event->type() == QEvent::LayoutRequest)
        takeHeight();
    return handled;
}

void MenuBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::surface.on(this));
    // The footer is found by the object name given in buildFooter, so renaming it there would
    // silently remove the line. Its y position is read at each paint, which keeps the hairline on
    // the footer's top edge as the section above changes height.
    const QWidget *footer = findChild<QWidget *>(QStringLiteral("footer"), Qt::FindDirectChildrenOnly);
    if (footer)
        painter.fillRect(QRectF(0, footer->y(), width(), kHairline), ui::Palette::hairline.on(this));
}

} // namespace ravlo::shell
