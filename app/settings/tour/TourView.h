#pragma once

#include <core/keys/Trigger.h>
#include <ui/tokens/ColorPair.h>

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {
class EmberButton;
class LinkButton;
class MotionAnimation;
class PageInEffect;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::settings {

class KeyDemo;
class TourGlow;

// The welcome tour's content: the one card made from the trigger, always dark, on the ground
// #0B0B0E with the aura glowing along its bottom (TourGlow: listening while `lit`, calm
// otherwise, each change cross-fading over 1.2 s).
//
// 560 × 420. A column of the content and the footer. The content, centred: the key
// demonstration for the card's trigger (56 points below the top, 28 above the title), the title
// (30-point semibold, tracking −0.6, ink, 10 above the body) and the body (15 points, ink2, line
// spacing 3, centred lines, at most 420 wide); each enters in turn (ui::appear, indexes 0 to 2)
// and the whole content pages in from below. The footer, 36 from the sides and 32 from the
// bottom: "Skip" at the left and "Start dictating" (the large ember button) at the right. The
// tour's only card is its last, so Skip keeps its place but is not shown and takes no click.
// Both buttons emit finished(); the view itself starts nothing.
//
// `lit` starts true and follows the demonstration's changes of `on`. A new trigger changes the
// card (title, body and demonstrated keys) at once.
class TourView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{560, 420};
    // The ground of the tour's window, the same in both looks.
    static constexpr ui::Rgb kGround{0x0B0B0E};
    static constexpr int kBodyWidth = 420;

    // One card of the tour: its headline, one or two sentences under it, an optional table of
    // things to say and what they do (empty for none) and the trigger whose presses it shows.
    struct Card {
        struct Row {
            QString say;
            QString does;
            friend bool operator==(const Row &, const Row &) = default;
        };

        QString title;
        QString body;
        QList<Row> rows;
        std::optional<Trigger> demonstrates;

        // The tour's cards for `trigger`: exactly one, titled trigger.action() and ", then talk",
        // with trigger.finish() as its body, no rows, demonstrating the trigger.
        static QList<Card> all(const Trigger &trigger);

        friend bool operator==(const Card &, const Card &) = default;
    };

    explicit TourView(const Trigger &trigger, QWidget *parent = nullptr);
    ~TourView() override;

    const Trigger &trigger() const { return trigger_; }
    // Shows the card of `trigger`.
    void setTrigger(const Trigger &trigger);
    // The card shown.
    const Card &card() const { return card_; }

    bool lit() const { return lit_; }

    KeyDemo *demo() const { return demo_; }
    ui::TextBlock *title() const { return title_; }
    ui::TextBlock *body() const { return body_; }
    ui::LinkButton *skipButton() const { return skip_; }
    ui::EmberButton *startButton() const { return start_; }
    TourGlow *glow() const { return glow_; }

    QSize sizeHint() const override { return kSize; }

signals:
    // "Skip" or "Start dictating" was clicked.
    void finished();
    void litChanged(bool lit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeContent();
    QWidget *makeFooter();
    void showCard();
    void setLit(bool lit);
    void pageIn();

    Trigger trigger_;
    Card card_;
    bool lit_ = true;
    TourGlow *glow_;
    KeyDemo *demo_ = nullptr;
    ui::TextBlock *title_ = nullptr;
    ui::TextBlock *body_ = nullptr;
    QWidget *content_ = nullptr;
    ui::LinkButton *skip_ = nullptr;
    ui::EmberButton *start_ = nullptr;
    ui::PageInEffect *pageIn_ = nullptr;
    ui::MotionAnimation *paging_ = nullptr;
};

} // namespace ravlo::settings
