/*
 * Builds the practice page and keeps it in step with the application state. The constructor lays
 * out the widgets, subscribes to the state's signals and fills the page once; from then on the two
 * follow methods read the state afresh on a signal and push the result into the how-to text, the
 * field and the orb. Dictated text takes another path: showing the page puts a callback into the
 * state, which appends to the field, and hiding or destroying the page takes it out again. The
 * state is held by reference, so it must outlive the page.
 */
#include "ShortcutPractice.h"

#include "PracticeField.h"
#include "WelcomeCopy.h"

#include <core/state/AppState.h>
#include <settings/trigger/ShortcutPicker.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/Orb.h>
#include <ui/widgets/buttons/AuroraButton.h>
#include <ui/widgets/text/TextBlock.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace ravlo::settings {

namespace {
constexpr double kPracticeOrbSize = 76;
constexpr int kPracticeOrbFrame = 110;
// A fixed level: the orb shows that words are heard, not how loud they are.
constexpr double kHeardLevel = 0.35;
constexpr int kHowToWidth = 420;
constexpr int kButtonHeight = 48;
constexpr ui::FontToken kHowToFont{15, QFont::Normal};
const QString kFinish = QStringLiteral("Start using RAVLO");
} // namespace

ShortcutPractice::ShortcutPractice(AppState &state, const PickerMaker &makePicker, QWidget *parent)
    : QWidget(parent), state_(state), howTo_(new ui::TextBlock(QString(), kHowToFont, ui::Palette::ink2)),
      field_(new PracticeField)
{
    // The how-to text, the hero line, the field and the bottom row are created without a parent;
    // adding them to this layout makes them children of the page, which then deletes them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 8, 40, 36);
    column->setSpacing(0);
    column->addSpacing(8);
    column->addWidget(makeOrb(), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto *hero =
        new ui::TextBlock(QStringLiteral("Say it. It's written."), ui::Theme::Typography::hero, ui::Palette::ink);
    hero->setCentered(true);
    column->addWidget(hero);
    column->addSpacing(12);
    howTo_->setCentered(true);
    howTo_->setLineSpacing(3);
    howTo_->setMaximumWidth(kHowToWidth);
    column->addWidget(howTo_, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(field_);
    column->addStretch(1);
    column->addSpacing(16);
    column->addWidget(makeBottomRow(makePicker));

    // Without a focus policy a click or Tab could not bring the keyboard to the page, and Return
    // would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    connect(&state_, &AppState::settingsChanged, this, &ShortcutPractice::followTrigger);
    connect(&state_, &AppState::strellStateChanged, this, &ShortcutPractice::followHearing);
    connect(&state_, &AppState::livePreviewChanged, this, &ShortcutPractice::followHearing);
    connect(&state_, &AppState::dictatingIntoPracticeChanged, this, &ShortcutPractice::followHearing);
    // The signals report changes only, so the first state is read here; the how-to block was
    // created empty. Both calls need the orb and the field to exist already.
    followTrigger();
    followHearing();
}

ShortcutPractice::~ShortcutPractice()
{
    // A page destroyed while still shown may get no hide event, so the sink is taken out here too.
    removeSink();
}

// The orb widget is its own 110-high frame (it draws the orb centred in it) and a direct child
// of the page, so that its halo spreads over the page instead of being cut at a frame's edges.
QWidget *ShortcutPractice::makeOrb()
{
    orb_ = new ui::Orb(kPracticeOrbSize, this);
    orb_->setBreathing(true);
    orb_->setHalo(true);
    orb_->setFixedSize(kPracticeOrbFrame, kPracticeOrbFrame);
    return orb_;
}

QWidget *ShortcutPractice::makeBottomRow(const PickerMaker &makePicker)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The picker and the button are 16 from a flexible space of at least 8 between them (no
    // spacing is put next to a stretch, so the least gap is one fixed space).
    line->setSpacing(0);
    // An empty PickerMaker selects the built-in picker; a maker that is set may still return null,
    // which the next check turns into a blank widget, so picker() can always dereference.
    picker_ = makePicker ? makePicker(row) : new ShortcutPicker(state_, true, false, row);
    if (!picker_) {
        picker_ = new QWidget(row);
        picker_->setFixedHeight(kPickerHeight);
        picker_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    line->addWidget(picker_, 0, Qt::AlignVCenter);
    // 40 in total: 16 beside the picker, the least 8 between, 16 beside the button. The stretch
    // after it takes up any further width.
    line->addSpacing(16 + 8 + 16);
    line->addStretch(1);
    finish_ = new ui::AuroraButton(kFinish, kButtonHeight, row);
    line->addWidget(finish_, 0, Qt::AlignVCenter);
    connect(finish_, &QAbstractButton::clicked, this, &ShortcutPractice::done);
    return row;
}

std::optional<QString> ShortcutPractice::hearing(bool dictatingIntoPractice, const QString &livePreview,
                                                 const StrellState &state)
{
    // Outside these three states a preview left over from earlier is not shown, even if it still
    // has text.
    const bool heardState = state.is(StrellState::Case::listening) || state.is(StrellState::Case::speaking) ||
                            state.is(StrellState::Case::transcribing);
    if (dictatingIntoPractice && !livePreview.isEmpty() && heardState)
        return livePreview;
    return std::nullopt;
}

std::optional<QString> ShortcutPractice::hearing() const
{
    return hearing(state_.dictatingIntoPractice(), state_.livePreview(), state_.strellState());
}

QString ShortcutPractice::placeholder(const Trigger &trigger)
{
    QString action = trigger.action();
    // Indexing an empty string is not allowed, hence the check. "Hold right Ctrl" gives "Try it
    // here: hold right Ctrl and say hello."
    if (!action.isEmpty())
        action[0] = action[0].toLower();
    return QStringLiteral("Try it here: ") + action + QStringLiteral(" and say hello.");
}

QString ShortcutPractice::practice() const
{
    return field_->text();
}

void ShortcutPractice::append(const QString &text)
{
    // With "Hello" in the field, "there" makes "Hello there"; an empty field takes the text
    // without a leading space.
    const QString now = practice();
    field_->setText(now.isEmpty() ? text : now + QLatin1Char(' ') + text);
}

QString ShortcutPractice::howToText() const
{
    return howTo_->text();
}

void ShortcutPractice::followTrigger()
{
    const Trigger &trigger = state_.settings().trigger;
    howTo_->setText(WelcomeCopy::howTo(trigger));
    field_->setPlaceholder(placeholder(trigger));
}

void ShortcutPractice::followHearing()
{
    const std::optional<QString> heard = hearing();
    // None is passed on as well, so that the field drops the live words once the dictation ends or
    // goes elsewhere.
    field_->setHearing(heard);
    orb_->setListening(heard.has_value());
    orb_->setLevel(heard ? kHeardLevel : 0);
}

void ShortcutPractice::installSink()
{
    // The guarded pointer turns null when the page is destroyed, so a copy of the callback that is
    // still held somewhere does nothing instead of reaching a dead page.
    state_.practiceSink = [page = QPointer<ShortcutPractice>(this)](const QString &text) {
        if (page)
            page->append(text);
    };
    sinkInstalled_ = true;
}

void ShortcutPractice::removeSink()
{
    // Hiding and then destroying the page comes here twice; the flag makes the second call do
    // nothing, and keeps a page that was never shown from clearing a sink it did not set.
    if (!sinkInstalled_)
        return;
    state_.practiceSink = nullptr;
    sinkInstalled_ = false;
}

void ShortcutPractice::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Installed at each showing, since hiding removes it. With no focus widget at all, the check
    // below also lets the page take the keyboard.
    installSink();
    // The page takes the keyboard for its default button, unless something on it has it.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void ShortcutPractice::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeSink();
}

// The finish button is the page's default: Return that reaches the page (the field keeps its
// own Return for new lines) presses it.
void ShortcutPractice::keyPressEvent(QKeyEvent *event)
{
    // Key_Enter is the keypad's key. Returning without the base call leaves the event accepted, so
    // a parent does not handle the same press again.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ravlo::settings
