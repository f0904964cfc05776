#include "HotkeyManager.h"

#include "SystemHotKey.h"
#include "base/Log.h"
#include "clock/Clock.h"
#include "keys/Keys.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace ravlo {
namespace {

const auto kSettleDelay = std::chrono::microseconds(std::llround(GestureRecognizer::settleDelay * 1e6));

bool holdsControlCharacter(const QString &text)
{
    for (const QChar unit : text) {
        if (unit.unicode() < 32 || unit.unicode() == 127)
            return true;
    }
    return false;
}

} // namespace

HotkeyManager::HotkeyManager(Keys &keys, Clock &clock, QObject *parent)
    : QObject(parent), keys_(keys), clock_(clock), trustCheck_([] { return true; }), gesture_(trigger_)
{
    connect(&keys_, &Keys::keyEvent, this, &HotkeyManager::handleEvent);
}

HotkeyManager::~HotkeyManager()
{
    stop();
}

void HotkeyManager::setTrustCheck(std::function<bool()> check)
{
    trustCheck_ = std::move(check);
}

void HotkeyManager::setTrigger(const Trigger &trigger)
{
    if (trigger == trigger_)
        return;
    const bool wasEngaged = gesture_.isEngaged();
    trigger_ = trigger;
    gesture_ = GestureRecognizer(trigger_);
    triggerKeyDown_ = false;
    emit triggerChanged();
    if (armed_)
        start();
    if (wasEngaged)
        emit dictationCancel();
}

void HotkeyManager::setTrusted(bool trusted)
{
    if (trusted == isTrusted_)
        return;
    isTrusted_ = trusted;
    emit isTrustedChanged();
}

void HotkeyManager::setRegistrationProblem(const QString &problem)
{
    if (problem == registrationProblem_)
        return;
    registrationProblem_ = problem;
    emit registrationProblemChanged();
}

void HotkeyManager::start()
{
    stop();
    setTrusted(trustCheck_ ? trustCheck_() : true);
    if (!isTrusted_)
        return;
    if (const Outcome<> watching = keys_.startWatching(); !watching) {
        setTrusted(false);
        qCWarning(Log::app).noquote() << QStringLiteral("could not watch the keyboard: %1").arg(watching.error().text);
        return;
    }
    armed_ = true;
    claimCombination();
}

void HotkeyManager::stop()
{
    if (armed_)
        keys_.stopWatching();
    armed_ = false;
    hotKey_.reset();
    triggerKeyDown_ = false;
    resetGesture();
}

void HotkeyManager::claimCombination()
{
    hotKey_.reset();
    setRegistrationProblem({});
    const auto *combination = std::get_if<Trigger::Keys>(&trigger_.input);
    if (!combination)
        return;
    try {
        hotKey_ = std::make_unique<SystemHotKey>(keys_, combination->code, combination->modifiers,
                                                 [this](bool pressed) { hotKeyChanged(pressed); });
    } catch (const SystemHotKey::Error &error) {
        const QString key = trigger_.key();
        setRegistrationProblem(key +
                               QStringLiteral(" is already used by another app or by Linux. Choose another shortcut."));
        qCCritical(Log::app).noquote() << QStringLiteral("could not claim %1: %2").arg(key, error.description());
    }
}

void HotkeyManager::hotKeyChanged(bool pressed)
{
    if (isSuspended_)
        return;
    dispatch(gesture_.keyChanged(pressed, uptime()));
}

void HotkeyManager::handleEvent(const KeyEvent &event)
{
    if (!armed_)
        return;
    switch (event.kind) {
    case KeyEvent::Kind::leftMouseDown:
        handleClick();
        break;
    case KeyEvent::Kind::keyDown:
        handleKeyDown(event);
        break;
    case KeyEvent::Kind::flagsChanged:
        handleFlagsChanged(event);
        break;
    case KeyEvent::Kind::keyUp:
        break;
    }
}

void HotkeyManager::handleClick()
{
    emit userEditedElsewhere();
    emit userClicked();
}

void HotkeyManager::handleKeyDown(const KeyEvent &event)
{
    // An auto-repeated key types again in the focused app, so it is reported like a press;
    // it never cancels a second time. The key of a combination trigger is seen here too (the
    // key watch sees every key, also one claimed for this application), but it types nothing:
    // it is the trigger, not the user's editing.
    if (!event.isOurs && !isTriggerCombination(event)) {
        emit userEditedElsewhere();
        if (const auto stroke = keystroke(event))
            emit userKeystroke(*stroke);
    }
    // Escape cancels whatever its modifiers, also when this application sent it.
    if (event.keyCode == escapeKeyCode && !event.isRepeat && (gesture_.isEngaged() || gesture_.isHandsFree())) {
        resetGesture();
        dispatch(Action::cancel);
    }
}

bool HotkeyManager::isTriggerCombination(const KeyEvent &event) const
{
    const auto *combination = std::get_if<Trigger::Keys>(&trigger_.input);
    if (!combination || event.keyCode != combination->code)
        return false;
    const KeyModifiers modifiers = combination->modifiers.known();
    const auto held = [&](quint64 flag) { return (event.flags & flag) != 0; };
    // The claim is for exactly these modifiers, so the key with any other of them is not it.
    return held(KeyFlags::control) == modifiers.contains(KeyModifiers::control) &&
           held(KeyFlags::option) == modifiers.contains(KeyModifiers::option) &&
           held(KeyFlags::shift) == modifiers.contains(KeyModifiers::shift) &&
           held(KeyFlags::command) == modifiers.contains(KeyModifiers::command);
}

void HotkeyManager::handleFlagsChanged(const KeyEvent &event)
{
    const auto *modifier = std::get_if<Modifier>(&trigger_.input);
    // Combinations arrive through the hot key; modifiers this application pressed to type
    // text are not the user's trigger.
    if (!modifier || event.isOurs)
        return;
    // Right Ctrl plays fn: every modifier change counts, and only the fn flag tells down from
    // up, so another modifier pressed while fn is held reads as fn still down.
    if (*modifier != Modifier::fn && event.keyCode != keyCode(*modifier))
        return;
    const bool isDown = (event.flags & deviceFlag(*modifier)) != 0;
    if (isDown == triggerKeyDown_)
        return;
    triggerKeyDown_ = isDown;
    if (isSuspended_)
        return;
    dispatch(gesture_.keyChanged(isDown, uptime()));
}

void HotkeyManager::dispatch(std::optional<Action> action)
{
    if (action) {
        switch (*action) {
        case Action::start:
            emit dictationStart();
            break;
        case Action::stop:
            emit dictationStop();
            break;
        case Action::releasedTooSoon:
            emit releasedTooSoon();
            break;
        case Action::cancel:
            emit dictationCancel();
            break;
        case Action::handsFree:
            emit handsFree();
            break;
        }
    }
    if (gesture_.tappedAt())
        settleTapLater();
}

void HotkeyManager::settleTapLater()
{
    clock_.singleShot(kSettleDelay, this, [this] { dispatch(gesture_.settle(uptime())); });
}

double HotkeyManager::uptime() const
{
    return Clock::seconds(clock_.now() - Clock::Instant{});
}

std::optional<UserKeystroke> HotkeyManager::keystroke(const KeyEvent &event)
{
    const bool command = (event.flags & KeyFlags::command) != 0;
    const bool option = (event.flags & KeyFlags::option) != 0;
    const bool control = (event.flags & KeyFlags::control) != 0;
    switch (event.keyCode) {
    case 36: // Return
    case 76: // keypad Enter
        return UserKeystroke::returnKey();
    case 48: // Tab
        return UserKeystroke::caretMove();
    case 51: // Delete (backspace)
        return command || option ? UserKeystroke::command(QStringLiteral("delete")) : UserKeystroke::backspace();
    case 53:  // Escape
    case 115: // Home
    case 116: // Page Up
    case 117: // Forward Delete
    case 119: // End
    case 121: // Page Down
    case 123: // arrows
    case 124:
    case 125:
    case 126:
        return UserKeystroke::caretMove();
    default:
        break;
    }
    const QString text = event.text.left(8);
    if (command) {
        const QString lower = text.toLower();
        if (lower == QLatin1String("c"))
            return std::nullopt;
        return UserKeystroke::command(lower);
    }
    if (!control && !text.isEmpty() && !holdsControlCharacter(text))
        return UserKeystroke::character(text);
    return UserKeystroke::caretMove();
}

} // namespace ravlo
