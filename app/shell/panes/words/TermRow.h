#pragma once

#include <engine/protocol/DictionaryReply.h>

#include <QColor>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace ravlo::ui {
class CalmSwitch;
class IconButton;
class MotionValue;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::shell {

class Substitution;

// One learned word of the Your words pane, 18 in beside and 13 above and below, its parts 14
// apart and centred: a dot 7 across (Palette::gold while the term is on, Palette::hairline while
// it is off); the Substitution (dimmed while off) over the term's explanation line
// (Typo::caption, Palette::ink3, one line), 4 apart; a flexible space of at least 12; the forget
// button (IconButton "xmark", "Forget this word", Palette::ink3, 26, accessible as "Forget
// <meant>"); and the switch (CalmSwitch, accessible as "Use <meant>").
//
// The forget button shows only while the pointer is over the row (the whole padded rectangle):
// it fades in and out with Motion::snappy and keeps its place. While it is transparent it takes
// no clicks either (they fall through to the row, which does nothing), so a click on the empty
// place cannot forget a word by accident; keyboard and accessibility presses still reach it.
//
// The switch is controlled by the term: it shows term().enabled, and a toggle only asks, with
// useRequested(); the switch stays where it is until a new term is set (it then slides with
// Motion::snappy, as the dot and the dimming move). The row asks and shows, the owner acts.
// GUI thread only.
class TermRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 18;
    static constexpr int kVerticalPadding = 13;
    static constexpr int kSpacing = 14;
    static constexpr int kTextSpacing = 4;
    static constexpr int kMinimumGap = 12;
    static constexpr double kDotSize = 7;
    static constexpr double kForgetSize = 26;

    explicit TermRow(const DictionaryTerm &term, QWidget *parent = nullptr);

    const DictionaryTerm &term() const { return term_; }
    // Shows `term` (the same heard, a newer state), animated.
    void setTerm(const DictionaryTerm &term);

    bool isHovering() const { return hovering_; }
    // The forget button's opacity now, 0 to 1.
    double forgetOpacity() const;
    // The dot's colour now.
    QColor dotColor() const;

    Substitution *substitution() const { return substitution_; }
    ui::TextBlock *description() const { return description_; }
    ui::IconButton *forgetButton() const { return forget_; }
    ui::CalmSwitch *useSwitch() const { return switch_; }

signals:
    void forgetRequested(const QString &heard);
    void useRequested(const QString &heard, bool enabled);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setHovering(bool hovering);
    void showTerm(bool animated);
    void followForget();

    DictionaryTerm term_;
    bool hovering_ = false;
    QWidget *dot_ = nullptr;
    Substitution *substitution_ = nullptr;
    ui::TextBlock *description_ = nullptr;
    ui::IconButton *forget_ = nullptr;
    ui::CalmSwitch *switch_ = nullptr;
    QGraphicsOpacityEffect *forgetFade_ = nullptr;
    ui::MotionValue *shown_ = nullptr;   // the forget button's opacity
    ui::MotionValue *enabled_ = nullptr; // 0 off, 1 on: the dot's colour and the dimming
};

} // namespace ravlo::shell
