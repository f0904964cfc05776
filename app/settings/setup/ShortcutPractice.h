#pragma once

#include <core/keys/Trigger.h>
#include <core/state/StrellState.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ravlo {
class AppState;
}

namespace ravlo::ui {
class AuroraButton;
class Orb;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::settings {

class PracticeField;

// The last page of the setup: the user tries the trigger in a field of its own. From the top,
// centred: a 76-point orb (listening, at level 0.35, while words are heard) in a 110-high frame,
// "Say it. It's written.", the how-to sentence of the trigger (WelcomeCopy::howTo, at most 420
// wide), the practice field, and at the bottom the compact trigger picker and the button "Start
// using RAVLO". Return anywhere on the page but in the field (where it makes a new line) presses
// that button, which emits done(). Inset 40 left and right, 8 at the top and 36 at the bottom.
//
// While the page is on screen it is the state's practice sink: a dictation made while this
// application is in front hands its text here, appended after one space (or as the whole text
// when the field is empty). It stops being the sink when it leaves the screen (hidden, its
// window closed) and when it is destroyed.
//
// The picker is made by `makePicker` with the page's bottom row as parent (the compact trigger
// picker without its mode picker unless given); a maker that makes none leaves an empty
// placeholder of the picker's height (34) there.
class ShortcutPractice : public QWidget {
    Q_OBJECT
public:
    using PickerMaker = std::function<QWidget *(QWidget *parent)>;

    static constexpr int kPickerHeight = 34;

    ShortcutPractice(AppState &state, const PickerMaker &makePicker = {}, QWidget *parent = nullptr);
    ~ShortcutPractice() override;

    // The live words to show: the live preview while the dictation goes to the practice page,
    // the preview is not empty and the state is listening, speaking or transcribing; else none.
    static std::optional<QString> hearing(bool dictatingIntoPractice, const QString &livePreview,
                                          const StrellState &state);
    std::optional<QString> hearing() const;
    // "Try it here: " + the trigger's action with its first letter in lower case + " and say
    // hello."
    static QString placeholder(const Trigger &trigger);

    // The practice text.
    QString practice() const;
    // What the sink does with a dictation's text.
    void append(const QString &text);

    PracticeField &field() const { return *field_; }
    ui::AuroraButton &finishButton() const { return *finish_; }
    QWidget &picker() const { return *picker_; }
    ui::Orb &orb() const { return *orb_; }
    QString howToText() const;

signals:
    // "Start using RAVLO" was pressed (or Return, outside the field).
    void done();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeOrb();
    QWidget *makeBottomRow(const PickerMaker &makePicker);
    void followTrigger();
    void followHearing();
    void installSink();
    void removeSink();

    AppState &state_;
    ui::Orb *orb_ = nullptr;
    ui::TextBlock *howTo_;
    PracticeField *field_;
    QWidget *picker_ = nullptr;
    ui::AuroraButton *finish_ = nullptr;
    bool sinkInstalled_ = false;
};

} // namespace ravlo::settings
