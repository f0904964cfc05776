#pragma once

#include "WeekFigures.h"

#include <core/state/HistoryEntry.h>
#include <core/state/Pane.h>
#include <shell/panes/proof/WeeklySeries.h>

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace ravlo {
class AppState;
class Clock;
class Vocabulary;
} // namespace ravlo

namespace ravlo::ui {
class MotionAnimation;
}

namespace ravlo::shell {

class GreetingBlock;
class HomeColumn;
class LearnedCard;
class LearningCard;
class RecentCard;
class TodayCard;

// The Home pane of the main window: the greeting, the dark card of the day with the week's bars,
// the learning curve beside the words learned from the user, and the four newest dictations
// (only while there is history). The page scrolls in its own area; its sections enter one after
// the other (appear 0 to 3).
//
// Coming on screen (a show that is not the window system's), the pane counts itself as one
// history watcher of `state`, sets grown (the bars rise one after the other; the learning
// curve rises on an ease-out of 0.22 s after 0.04 s) and starts its load: the vocabulary's
// dictionary refresh, and at the same time, unless `previewWeeks` is given (then weeks become
// it and nothing is sent), one "accuracy" request of 120 s whose weeks replace the pane's as
// soon as it answers with a "weeks" array; a failure, or any other reply, leaves them. Leaving
// the screen ends the watch (never twice, never below zero) and cancels the load: an answer
// that comes later is dropped. A newly made pane starts with no weeks and not grown.
//
// It redraws from `state` (history, today's figures, the dictation state, the settings) and from
// `vocabulary` (dictionary and candidates) whenever they change. Days and times are those of
// timeZone() and locale() (the system's unless pinned); "now" is `clock`'s wall time.
//
// `go` selects another pane of the main window: "All" asks for Your words, "See all" and every
// recent row for History. `state`, `vocabulary` and `clock` must outlive the pane; nothing
// reaches the pane once it is destroyed (replies continue on the pane as their context).
// GUI thread only.
class HomePane : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGrowDelayS = 0.04;
    static constexpr double kGrowS = 0.22;

    HomePane(AppState &state, Vocabulary &vocabulary, std::function<void(Pane)> go, Clock &clock,
             std::optional<WeeklySeries> previewWeeks = std::nullopt, QWidget *parent = nullptr);
    ~HomePane() override;

    // The seven days of the week chart (see week::lastSevenDays).
    static QList<DayFigure> lastSevenDays(const QList<HistoryEntry> &entries, const QDateTime &now,
                                          const QTimeZone &zone, const QLocale &locale);

    const QTimeZone &timeZone() const { return zone_; }
    const QLocale &locale() const { return locale_; }
    // Pins the calendar's zone and the locale (tests and pictures); redraws.
    void setCalendar(const QTimeZone &zone, const QLocale &locale);

    const WeeklySeries &weeks() const { return weeks_; }
    bool grown() const { return grown_; }
    // The learning curve's share of its height, 0 … 1 (it follows grown on its ease-out).
    double growth() const { return growth_; }
    // Whether the pane counts as on screen now.
    bool isOnScreen() const { return onScreen_; }

    GreetingBlock &greetingBlock() const { return *greeting_; }
    TodayCard &todayCard() const { return *today_; }
    LearningCard &learningCard() const { return *learning_; }
    LearnedCard &learnedCard() const { return *learned_; }
    // The recent card; null while the history is empty.
    RecentCard *recentCard() const;
    QScrollArea *scrollArea() const { return scroll_; }

    QSize sizeHint() const override;

signals:
    void weeksChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void makePage();
    void followState();
    void followToday();
    void followHistory();
    void followWords();
    void comeOnScreen();
    void leaveScreen();
    void grow();
    void load();
    void setWeeks(WeeklySeries weeks);
    QDateTime now() const;

    AppState &state_;
    Vocabulary &vocabulary_;
    std::function<void(Pane)> go_;
    Clock &clock_;
    std::optional<WeeklySeries> previewWeeks_;
    QTimeZone zone_;
    QLocale locale_;

    WeeklySeries weeks_;
    bool grown_ = false;
    double growth_ = 0;
    bool onScreen_ = false;
    // Counts the loads started: an answer applies only while its load is the latest and the pane
    // is on screen (leaving the screen cancels the load by moving the count on).
    int load_ = 0;

    QScrollArea *scroll_ = nullptr;
    HomeColumn *column_ = nullptr;
    GreetingBlock *greeting_ = nullptr;
    TodayCard *today_ = nullptr;
    LearningCard *learning_ = nullptr;
    LearnedCard *learned_ = nullptr;
    RecentCard *recent_ = nullptr;
    ui::MotionAnimation *growing_ = nullptr;
};

} // namespace ravlo::shell
