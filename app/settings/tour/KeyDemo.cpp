/*
 * Plays a looping animation of pressed keys with an orb lit beside them. Showing the widget calls
 * start(), which enters the current mode's script at step 0; runStep() passes a step to apply()
 * and arms a one-shot timer, whose timeout moves on to the next step. apply() is where the key and
 * orb states change, and onChanged() comes from there. The caps and the orb are child widgets
 * placed by hand, without a layout, while the chevron is painted by the widget itself. Under
 * reduce motion one unanimated state replaces the script.
 */
#include "KeyDemo.h"

#include "KeyCap.h"

#include <clock/Clock.h>
#include <clock/Timer.h>
#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/motion/UiClock.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/aura/AuraOrb.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <chrono>

namespace ravlo::settings {
namespace {

constexpr double kLitLevel = 0.45;
constexpr double kDimOpacity = 0.6;

ui::AuraMood moodFor(bool on)
{
    return on ? ui::AuraMood::Listening : ui::AuraMood::Calm;
}

Clock::Duration duration(double seconds)
{
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

// What assistive technology is told of the demonstration: one picture named by the trigger's
// action phrase, with nothing inside (the caps and the orb are not announced).
class DemoAccessible final : public QAccessibleWidget {
public:
    explicit DemoAccessible(QWidget *demo) : QAccessibleWidget(demo, QAccessible::Graphic) {}

    // The four overrides have to agree: a count of 0 with a child still found by position would
    // let a screen reader reach the caps.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface *demoFactory(const QString &, QObject *object)
{
    if (auto *demo = qobject_cast<KeyDemo *>(object))
        return new DemoAccessible(demo);
    // Qt asks the factory about other objects too; null passes them on to the next factory.
    return nullptr;
}

} // namespace

const QList<KeyDemo::Step> &KeyDemo::script(Trigger::Mode mode)
{
    // The lists are static because callers get a reference, and runStep() keeps one to a step
    // inside. Each list must hold at least one step, as nextStep() takes a remainder by its size.
    // In doubleTap `on` lasts from the third step through the fifth: 0.12 + 1.8 + 0.14 = 2.06 s.
    static const QList<Step> hold{{true, true, 1.8}, {false, false, 1.1}};
    static const QList<Step> doubleTap{{true, false, 0.12}, {false, false, 0.14}, {true, true, 0.12},
                                       {false, true, 1.8},  {true, true, 0.14},   {false, false, 1.1}};
    static const QList<Step> toggle{{true, true, 0.18}, {false, true, 1.8}, {true, false, 0.18}, {false, false, 1.1}};
    switch (mode) {
    case Trigger::Mode::doubleTap:
        return doubleTap;
    case Trigger::Mode::toggle:
        return toggle;
    case Trigger::Mode::hold:
        break;
    }
    return hold;
}

KeyDemo::KeyDemo(const Trigger &trigger, QWidget *parent)
    : QWidget(parent), trigger_(trigger), orb_(new ui::AuraOrb(this)),
      level_(new ui::MotionValue(kLitLevel, ui::Motion::snappy, this)),
      opacity_(new ui::MotionValue(1, ui::Motion::snappy, this)), timer_(ui::uiClock().createTimer(this))
{
    static const bool accessible = [] {
        QAccessible::installFactory(demoFactory);
        return true;
    }();
    (void)accessible;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(trigger_.action());
    orb_->setOrbSize(kOrbSize);
    orb_->setFixedSize(kOrbFrame, kOrbFrame);
    orb_->setMood(moodFor(on_));
    orb_->setLevel(level_->value());
    orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(level_, &ui::MotionValue::valueChanged, this, [this] { orb_->setLevel(level_->value()); });
    connect(opacity_, &ui::MotionValue::valueChanged, this, [this] { orb_->setOpacity(opacity_->value()); });
    // Single shot, because steps differ in length: runStep() arms it again with each step's own
    // time.
    timer_->setSingleShot(true);
    connect(timer_, &Timer::timeout, this, &KeyDemo::nextStep);
    connect(&ui::ThemeMode::instance(), &ui::ThemeMode::changed, this, &KeyDemo::reconsiderMotion);
    makeCaps();
}

KeyDemo::~KeyDemo() = default;

void KeyDemo::setTrigger(const Trigger &trigger)
{
    if (trigger == trigger_)
        return;
    trigger_ = trigger;
    setAccessibleName(trigger_.action());
    makeCaps();
    if (isVisible())
        start();
}

bool KeyDemo::isRunning() const
{
    return timer_->isActive();
}

void KeyDemo::makeCaps()
{
    qDeleteAll(caps_);
    caps_.clear();
    for (const QString &label : trigger_.caps()) {
        // A new cap takes the current down_, so a change of trigger in mid-press shows no jump in
        // position.
        auto *cap = new KeyCap(label, down_, this);
        // A child added to a parent already on screen stays hidden until it is shown explicitly.
        cap->show();
        caps_.append(cap);
    }
    updateGeometry();
    place();
    update();
}

int KeyDemo::capsWidth() const
{
    int width = 0;
    for (const KeyCap *cap : caps_)
        width += cap->sizeHint().width();
    // One gap fewer than caps; without the max an empty list would give −8.
    return width + kCapSpacing * int(std::max<qsizetype>(caps_.size() - 1, 0));
}

int KeyDemo::rowWidth() const
{
    return capsWidth() + kSpacing + int(kChevronSize) + kSpacing + kOrbFrame;
}

QSize KeyDemo::sizeHint() const
{
    // One cap 72 wide gives a row of 72 + 22 + 13 + 22 + 72 = 201, and a hint of 201 + 68 = 269 by
    // 76 + 56 = 132.
    return {rowWidth() + 2 * kSideBleed, kRowHeight + 2 * kBleed};
}

QSize KeyDemo::minimumSizeHint() const
{
    return {0, kRowHeight + 2 * kBleed};
}

QRect KeyDemo::rowRect() const
{
    const int width = rowWidth();
    // In a widget 200 wide a row of 300 starts at −50, so 50 is lost at either end.
    return {(this->width() - width) / 2, (height() - kRowHeight) / 2, width, kRowHeight};
}

QRectF KeyDemo::chevronRect() const
{
    const QRect row = rowRect();
    return {double(row.left() + capsWidth() + kSpacing), row.center().y() + 0.5 - kChevronSize / 2, kChevronSize,
            kChevronSize};
}

// The row, centred in the widget, each item centred vertically in it.
void KeyDemo::place()
{
    const QRect row = rowRect();
    const double middle = row.top() + row.height() / 2.0;
    int x = row.left();
    for (KeyCap *cap : caps_) {
        const QSize size = cap->sizeHint();
        cap->setGeometry(x, int(std::lround(middle - size.height() / 2.0)), size.width(), size.height());
        x += size.width() + kCapSpacing;
    }
    // QRect::right() is the last column inside the row, hence the + 1 to reach its edge.
    orb_->move(row.right() + 1 - kOrbFrame, int(std::lround(middle - kOrbFrame / 2.0)));
}

void KeyDemo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void KeyDemo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::drawSymbol(painter, chevronRect(), u"chevron.right", kChevronSize, ui::Palette::ink3.on(this));
}

void KeyDemo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    start();
}

void KeyDemo::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stop();
}

void KeyDemo::start()
{
    stop();
    // Remembered so that reconsiderMotion() can tell a change of this setting from other theme
    // changes.
    reduced_ = ui::ThemeMode::reduceMotion();
    if (reduced_) {
        apply(true, true, false);
        return;
    }
    // Back to 0 before use, because a new trigger may have a shorter script: index 5 of doubleTap
    // would lie outside hold's two steps.
    step_ = 0;
    runStep();
}

void KeyDemo::stop()
{
    timer_->stop();
}

void KeyDemo::runStep()
{
    const Step &step = script(trigger_.mode)[step_];
    apply(step.down, step.on, true);
    timer_->start(duration(step.seconds));
}

void KeyDemo::nextStep()
{
    step_ = (step_ + 1) % script(trigger_.mode).size();
    runStep();
}

void KeyDemo::apply(bool down, bool on, bool animated)
{
    down_ = down;
    for (KeyCap *cap : caps_)
        cap->setDown(down, animated);
    const double level = on ? kLitLevel : 0.0;
    const double opacity = on ? 1.0 : kDimOpacity;
    if (animated) {
        level_->animateTo(level);
        opacity_->animateTo(opacity);
    } else {
        level_->setNow(level);
        opacity_->setNow(opacity);
    }
    if (on == on_)
        return;
    // Stored before the signal, so a slot that reads on() gets the new value.
    on_ = on;
    orb_->setMood(moodFor(on));
    emit onChanged(on);
}

// A change of the reduce-motion setting while shown starts the demonstration over under the
// new setting: still at once, or moving again.
void KeyDemo::reconsiderMotion()
{
    if (isVisible() && ui::ThemeMode::reduceMotion() != reduced_)
        start();
}

} // namespace ravlo::settings
