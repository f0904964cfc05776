#pragma once

#include <engine/protocol/JSONValue.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo {
class AppState;
}

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::settings {

class WaitingLine;

// How often the user corrects the model: the share of dictated words kept as they were, measured
// by the engine ("accuracy") each time the card comes on screen. It shows one of:
//   - while measuring: "Measuring…" by a breathing orb;
//   - without a result, or when the engine says there is not enough to measure: "Not enough
//     dictations yet." (body face, second ink);
//   - otherwise the percentage (36 points, semibold, ink) on one baseline with "of the words you
//     dictated, kept as they were" (body, second ink), 12 apart, and 10 below them the detail
//     line (help face, second ink).
// A failed measurement ends the waiting and keeps the last result. A reply arriving after the
// card is gone touches nothing. `state` must outlive the card. GUI thread only.
class KeptResult : public QWidget {
    Q_OBJECT
public:
    static constexpr char kCommand[] = "accuracy";

    // One measurement. The counts are the reply's numbers truncated toward zero; a missing
    // value, one of another kind, and a number that is not finite or beyond the whole numbers
    // give false and 0.
    struct Kept {
        bool enough = false;
        double percent = 0;
        qint64 words = 0;
        qint64 changed = 0;

        static Kept read(const JSONValue::Object &reply);
        friend bool operator==(const Kept &, const Kept &) = default;
    };

    // "97.3%": the percentage with one decimal and a full stop in every locale.
    static QString percentText(const Kept &kept);
    // "12 words changed out of 480." or "480 words, nothing changed.", then " Counted from your
    // own edits, not a benchmark.".
    static QString detailText(const Kept &kept);

    explicit KeptResult(AppState &state, QWidget *parent = nullptr);

    // Sends "accuracy" and shows "Measuring…" until it is answered.
    void measure();

    const std::optional<Kept> &result() const { return result_; }
    bool isLoading() const { return loading_; }

    // What is shown now: the waiting line, the not-enough text, or the result (percentage and
    // detail); exactly one is visible.
    WaitingLine *waitingLine() const { return waiting_; }
    ui::TextBlock *notEnoughText() const { return notEnough_; }
    QWidget *resultView() const { return resultView_; }
    QString shownPercent() const;
    QString shownDetail() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showState();

    AppState &state_;
    std::optional<Kept> result_;
    bool loading_ = true;
    WaitingLine *waiting_;
    ui::TextBlock *notEnough_;
    QWidget *resultView_;
    ui::TextBlock *percent_;
    ui::TextBlock *detail_;
};

} // namespace ravlo::settings
