/*
 * Assembles the Home page and keeps its cards in step with the application's state and vocabulary.
 * Changes arrive as signals, and each goes to a follow method that reads the current values afresh
 * and pushes them into the cards. Showing and hiding drive a second path: coming on screen starts
 * the history watch, the growth and a load, and leaving ends the watch and invalidates the load.
 * The on-screen flag keeps those two steps paired, and the load counter decides whether a late
 * reply may still be used.
 */
#include "HomePane.h"

#include "GreetingBlock.h"
#include "HomeColumn.h"
#include "HomeTexts.h"
#include "LearnedCard.h"
#include "LearningCard.h"
#include "RecentCard.h"
#include "TodayCard.h"
#include "WeekChart.h"
#include "WordCount.h"

#include <core/dictation/Vocabulary.h>
#include <core/state/AppState.h>
#include <engine/protocol/EngineRequests.h>
#include <shell/panes/page/PaneScroll.h>
#include <shell/panes/proof/LearningProof.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/surfaces/Appear.h>
#include <ui/widgets/text/TextLine.h>

#include <clock/Clock.h>
#include <tasks/Tasks.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <chrono>

namespace ravlo::shell {
// The follow methods run once here because the signals report only later changes. Nothing is
// requested from the engine until the pane is first shown.
HomePane::HomePane(AppState &state, Vocabulary &vocabulary, std::function<void(Pane)> go, Clock &clock,
                   std::optional<WeeklySeries> previewWeeks, QWidget *parent)
    : QWidget(parent), state_(state), vocabulary_(vocabulary), go_(std::move(go)), clock_(clock),
      previewWeeks_(std::move(previewWeeks)), zone_(QTimeZone::systemTimeZone()), locale_(QLocale())
{
    makePage();
    connect(&state_, &AppState::historyChanged, this, &HomePane::followHistory);
    connect(&state_, &AppState::todayWordsChanged, this, &HomePane::followToday);
    connect(&state_, &AppState::wordsPerMinuteChanged, this, &HomePane::followToday);
    connect(&state_, &AppState::settingsChanged, this, &HomePane::followToday);
    connect(&state_, &AppState::strellStateChanged, this, &HomePane::followState);
    connect(&vocabulary_, &Vocabulary::dictionaryChanged, this, &HomePane::followWords);
    connect(&vocabulary_, &Vocabulary::termCandidatesChanged, this, &HomePane::followWords);
    followState();
    today_->wordCount().setValue(state_.todayWords(), false);
    followToday();
    followHistory();
    followWords();
    learning_->setWeeks(weeks_, locale_);
}

HomePane::~HomePane()
{
    // A pane destroyed while on screen would otherwise leave its history watch counted; after an
    // ordinary hide this does nothing.
    leaveScreen();
}

QList<DayFigure> HomePane::lastSevenDays(const QList<HistoryEntry> &entries, const QDateTime &now,
                                         const QTimeZone &zone, const QLocale &locale)
{
    return week::lastSevenDays(entries, now, zone, locale);
}

void HomePane::makePage()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = makePaneScroll(this);
    outer->addWidget(scroll_);

    column_ = new HomeColumn(scroll_);
    greeting_ = new GreetingBlock(clock_, column_);
    today_ = new TodayCard(column_);
    learning_ = new LearningCard(column_);
    learned_ = new LearnedCard(column_);
    recent_ = new RecentCard(column_);
    recent_->hide(); // until there is history (the pane's history follow-up shows it)
    // The column needs each card's shadow room to line up the visible edges; the greeting has
    // none, hence its empty margins.
    const QMargins card = ui::Card::shadowMargins();
    column_->setSections({greeting_, {}}, {today_, TodayCard::shadowMargins()}, {learning_, card}, {learned_, card},
                         {recent_, card});
    scroll_->setWidget(column_);
    column_->setAutoFillBackground(false); // setWidget() turns it on: the page shows the window's canvas

    connect(learned_, &LearnedCard::allClicked, this, [this] { go_(Pane::words); });
    connect(recent_, &RecentCard::seeAllClicked, this, [this] { go_(Pane::history); });
    connect(recent_, &RecentCard::rowClicked, this, [this] { go_(Pane::history); });

    // The row of the learning and learned cards enters as one section.
    ui::appear(greeting_, 0);
    ui::appear(today_, 1);
    ui::appear(learning_, 2);
    ui::appear(learned_, 2);
    ui::appear(recent_, 3);

    growing_ = new ui::MotionAnimation(ui::Curve::easeOut(kGrowS), this);
    growing_->setDelaySeconds(kGrowDelayS);
    growing_->setStartValue(0.0);
    growing_->setEndValue(1.0);
    // Each step is kept in growth_ as well as passed to the card, so growth() reports what the
    // curve was last given.
    connect(growing_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        growth_ = value.toDouble();
        learning_->setGrowth(growth_);
    });
}

void HomePane::setCalendar(const QTimeZone &zone, const QLocale &locale)
{
    zone_ = zone;
    locale_ = locale;
    greeting_->setTimeZone(zone_);
    today_->wordCount().setLocale(locale_);
    // The weeks themselves are unchanged, but the card received them with the old locale.
    learning_->setWeeks(weeks_, locale_);
    // Regroups the entries into days, since another zone can move a dictation across midnight, and
    // rewrites the recent rows.
    followHistory();
}

RecentCard *HomePane::recentCard() const
{
    // The card object exists from the start; being hidden is what stands for an empty history.
    return recent_->isHidden() ? nullptr : recent_;
}

QDateTime HomePane::now() const
{
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count(), QTimeZone::utc());
}

void HomePane::followState()
{
    today_->setListening(state_.strellState().isRecording());
}

// Serves three signals, for words, rate and settings, so every figure is set again whichever of
// them changed.
void HomePane::followToday()
{
    today_->wordCount().setValue(state_.todayWords(), true);
    today_->rateLabel().setText(home::rateSentence(state_.todayWords(), state_.wordsPerMinute()));
    today_->hintLabel().setText(home::hint(state_.settings().trigger.action()));
}

void HomePane::followHistory()
{
    const QList<HistoryEntry> &history = state_.history();
    today_->weekChart().setDays(lastSevenDays(history, now(), zone_, locale_));
    recent_->setEntries(history, zone_, locale_);
    // The greeting is worked out when drawn; a refresh of the history (every 15 s while the pane
    // is shown) is the moment to draw it again, so it follows the hour.
    greeting_->update();
    const bool present = !history.isEmpty();
    // True only when the card's state is out of date: hidden with history present, or shown with
    // none. Refreshes that change neither leave the column's geometry alone.
    if (recent_->isHidden() == present) {
        recent_->setVisible(present);
        column_->updateGeometry();
    }
}

void HomePane::followWords()
{
    learned_->setWords(vocabulary_.dictionary(), vocabulary_.termCandidates());
}

void HomePane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window that the desktop maps again (after a minimise, say) does not bring the pane on
    // screen anew: only a show by the application does, and only while the pane is still
    // visible (a show that reaches it after a hide leaves it off screen).
    if (!event->spontaneous() && isVisible())
        comeOnScreen();
}

void HomePane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimise arrives as a spontaneous hide and is ignored, just as the matching show is, so
    // the history watch and a running load carry on through it.
    if (!event->spontaneous())
        leaveScreen();
}

void HomePane::comeOnScreen()
{
    // A repeated show must not add a second watch, because leaving takes back only one.
    if (onScreen_)
        return;
    onScreen_ = true;
    state_.watchHistory();
    grow();
    load();
}

void HomePane::leaveScreen()
{
    if (!onScreen_)
        return;
    onScreen_ = false;
    ++load_; // the load in flight is cancelled
    // The state's count is checked first so that it cannot be pushed below zero if the watch has
    // already been ended elsewhere.
    if (state_.historyWatchers() > 0)
        state_.unwatchHistory();
}

void HomePane::grow()
{
    // Runs once in the pane's life: coming back to the screen reloads the figures but does not
    // replay the growth.
    if (grown_)
        return;
    grown_ = true;
    today_->weekChart().grow();
    growing_->start();
}

void HomePane::load()
{
    // This load's own number, compared when its reply arrives. If load 1 is still waiting when the
    // pane is left (2) and shown again (3), the late reply finds 1 against 3 and is dropped,
    // although the pane is on screen.
    const int load = ++load_;
    vocabulary_.refreshDictionary();
    if (previewWeeks_) {
        setWeeks(*previewWeeks_);
        return;
    }
    continueOn(
        state_.requests().request(QString::fromLatin1(LearningProof::kAccuracyCommand), {}, LearningProof::kTimeoutS),
        this, [this, load](const EngineRequests::Reply<JSONValue::Object> &reply) {
            if (load != load_ || !onScreen_ || !reply.ok())
                return;
            // A reply without readable weeks gives no series, and the curve already shown stays.
            if (std::optional<WeeklySeries> series = readWeeks(reply.value()))
                setWeeks(std::move(*series));
        });
}

void HomePane::setWeeks(WeeklySeries weeks)
{
    weeks_ = std::move(weeks);
    // The card is updated before the signal, so a listener finds weeks() and the card in
    // agreement.
    learning_->setWeeks(weeks_, locale_);
    emit weeksChanged();
}

QSize HomePane::sizeHint() const
{
    // The width equals the column's natural width, so at this size the sections get the width they
    // were measured for.
    return {736, 660};
}

} // namespace ravlo::shell
