#include "X11Keys.h"

#include "KeyCodeMap.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>

namespace ravlo {
namespace {

// The lock modifiers a grab must also accept: Caps Lock (LockMask) and Num Lock (Mod2Mask).
constexpr std::array<unsigned int, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// The modifiers that tell combinations apart (the lock modifiers do not).
constexpr unsigned int kComboMask = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

constexpr char kXTestKeyboardName[] = "Virtual core XTEST keyboard";

// Modifiers that turn a key into a shortcut while the user holds them: Ctrl, Alt and Super.
constexpr unsigned int kShortcutMask = ControlMask | Mod1Mask | Mod4Mask;

// Left Shift, pressed around the keys of characters that need it.
constexpr quint16 kShiftCode = 56;

// Whether `codePoint` is a control character that is not typed (every one but the tab).
bool isUntypedControl(char32_t codePoint)
{
    return (codePoint < 0x20 && codePoint != U'\t') || (codePoint >= 0x7F && codePoint < 0xA0);
}

QString codePointName(char32_t codePoint)
{
    return QStringLiteral("U+%1").arg(quint32(codePoint), 4, 16, QLatin1Char('0')).toUpper();
}

// Catches the X errors of the requests sent to one display while it lives, instead of Xlib's
// default handler (which ends the process). Errors of other displays go to the handler that
// was set before. GUI thread; one at a time.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *display)
    {
        display_ = display;
        firstError_ = Success;
        previous_ = XSetErrorHandler(&XErrorTrap::record);
    }
    ~XErrorTrap()
    {
        XSetErrorHandler(previous_);
        display_ = nullptr;
    }
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    // Waits until the server has handled every request sent so far; the code of the first
    // error among them, Success when there was none.
    int sync()
    {
        XSync(display_, False);
        return firstError_;
    }

private:
    static int record(Display *display, XErrorEvent *error)
    {
        if (display != display_)
            return previous_ ? previous_(display, error) : 0;
        if (firstError_ == Success)
            firstError_ = error->error_code;
        return 0;
    }

    static inline Display *display_ = nullptr;
    static inline int firstError_ = Success;
    static inline XErrorHandler previous_ = nullptr;
};

} // namespace

X11Keys::X11Keys(QObject *parent, QByteArray displayName, Clock &clock)
    : Keys(parent), displayName_(std::move(displayName)), clock_(clock), watcher_(this), posted_(clock),
      spareRestore_(clock.createTimer(this))
{
    connect(&watcher_, &RawKeyWatcher::rawEvent, this, &X11Keys::handleRawEvent);
    spareRestore_->setSingleShot(true);
    connect(spareRestore_, &Timer::timeout, this, &X11Keys::restoreSpareKeys);
    // The layout names keys without a watch; a missing display is reported by the calls.
    ensureControl();
}

X11Keys::~X11Keys()
{
    watcher_.stop();
    closeControl();
}

Outcome<> X11Keys::startWatching()
{
    if (watcher_.isRunning())
        return {};
    if (auto problem = ensureControl())
        return Problem{std::move(*problem)};
    // The keyboard map and lock state as they are now, no key held.
    if (auto problem = layout_.load(control_.display()))
        return Problem{std::move(*problem)};
    if (auto problem = watcher_.start(displayName_))
        return Problem{std::move(*problem)};
    clearWatchState();
    return {};
}

void X11Keys::stopWatching()
{
    watcher_.stop();
    clearWatchState();
}

void X11Keys::clearWatchState()
{
    held_.clear();
    keysDown_.reset();
    posted_.clear();
}

Outcome<> X11Keys::grabCombination(quint32 id, quint16 code, quint8 modifiers)
{
    if (auto problem = ensureControl())
        return Problem{std::move(*problem)};
    const auto keycode = KeyCodeMap::x11Keycode(code);
    if (!keycode)
        return Problem{QStringLiteral("key code %1 has no X11 key").arg(code)};
    releaseCombination(id);
    const quint32 mask = KeyCodeMap::x11ModifierMask(modifiers);
    if (auto problem = grabKeyVariants(*keycode, mask))
        return Problem{std::move(*problem)};
    grabs_.append({id, *keycode, mask, false});
    return {};
}

void X11Keys::releaseCombination(quint32 id)
{
    const auto grab = std::find_if(grabs_.cbegin(), grabs_.cend(), [id](const Grab &g) { return g.id == id; });
    if (grab == grabs_.cend())
        return;
    const Grab released = *grab;
    grabs_.erase(grab);
    // Another grab of ours may hold the same keys (the id is the owner, not the keys).
    const bool stillHeld = std::any_of(grabs_.cbegin(), grabs_.cend(), [&](const Grab &g) {
        return g.keycode == released.keycode && g.modifiers == released.modifiers;
    });
    if (!stillHeld && control_.isOpen())
        ungrabKeyVariants(released.keycode, released.modifiers);
}

Outcome<> X11Keys::postKey(quint16 code, bool down)
{
    const auto keycode = KeyCodeMap::x11Keycode(code);
    if (!keycode)
        return Problem{QStringLiteral("key code %1 has no X11 key").arg(code)};
    if (auto problem = ensureControl())
        return Problem{std::move(*problem)};
    if (!hasXTest_)
        return Problem{QStringLiteral("the X display has no XTEST extension")};
    sendKey(*keycode, down);
    XFlush(control_.display());
    return {};
}

bool X11Keys::shortcutModifierHeld()
{
    if (ensureControl())
        return true;
    XkbStateRec state;
    if (XkbGetState(control_.display(), XkbUseCoreKbd, &state) != Success)
        return true;
    return ((state.base_mods | state.latched_mods) & kShortcutMask) != 0;
}

Outcome<> X11Keys::postText(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    for (const char32_t codePoint : codePoints) {
        if (isUntypedControl(codePoint))
            return Problem{QStringLiteral("the control character %1 is not typed").arg(codePointName(codePoint))};
    }
    if (auto problem = ensureControl())
        return Problem{std::move(*problem)};
    if (!hasXTest_)
        return Problem{QStringLiteral("the X display has no XTEST extension")};
    Display *display = control_.display();
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return Problem{QStringLiteral("cannot read the state of the keyboard")};
    // The server adds the modifiers held on the keyboard to our keys: with Ctrl, Alt or Super
    // held the text would arrive as shortcuts.
    if (((state.base_mods | state.latched_mods) & kShortcutMask) != 0)
        return Problem{QStringLiteral("a modifier key (Ctrl, Alt or Super) is held")};
    const XkbLayout::ServerState server{state.base_mods,          state.latched_mods,  state.locked_mods,
                                        qint32(state.base_group), state.latched_group, state.locked_group};
    const auto shiftKeycode = KeyCodeMap::x11Keycode(kShiftCode);
    Outcome<> outcome;
    for (const char32_t codePoint : codePoints) {
        // Lent keys are the spare keys' to say what they type: the layout's copy of the map may
        // not have caught up with their latest change.
        std::optional<XkbLayout::Stroke> stroke = layout_.strokeFor(codePoint, server, spares_.keys());
        if (!stroke)
            stroke = spareStroke(codePoint, server);
        if (!stroke) {
            outcome = Problem{QStringLiteral("no key can type %1").arg(codePointName(codePoint))};
            break;
        }
        if (stroke->pressShift && shiftKeycode)
            sendKey(*shiftKeycode, true);
        sendKey(stroke->keycode, true);
        sendKey(stroke->keycode, false);
        if (stroke->pressShift && shiftKeycode)
            sendKey(*shiftKeycode, false);
    }
    XFlush(display);
    if (spares_.isLending())
        spareRestore_->start(kSpareKeysKept);
    return outcome;
}

void X11Keys::sendKey(quint32 keycode, bool down)
{
    XTestFakeKeyEvent(control_.display(), keycode, down ? True : False, CurrentTime);
    if (watcher_.isRunning())
        posted_.sent(keycode, down);
}

std::optional<XkbLayout::Stroke> X11Keys::spareStroke(char32_t codePoint, const XkbLayout::ServerState &server)
{
    const quint32 keysym = XkbLayout::keysymOf(codePoint);
    if (keysym == NoSymbol)
        return std::nullopt;
    // A key with one symbol types it whatever Shift does, but programs turn it into its capital
    // while Caps Lock is on. A small letter then gets a key with both cases, and Shift, which
    // cancels Caps Lock on such a key.
    const char32_t capital = QChar::toUpper(codePoint);
    const bool capsLock = (server.locked & LockMask) != 0;
    const bool userShift = (server.depressed & ShiftMask) != 0;
    std::vector<quint32> keysyms{keysym};
    bool pressShift = false;
    if (capsLock && capital != codePoint && XkbLayout::keysymOf(capital) != NoSymbol) {
        keysyms.push_back(XkbLayout::keysymOf(capital));
        pressShift = !userShift;
    }
    const std::optional<quint32> keycode = spares_.lend(control_.display(), keysyms);
    if (!keycode)
        return std::nullopt;
    return XkbLayout::Stroke{*keycode, pressShift};
}

void X11Keys::restoreSpareKeys()
{
    if (!control_.isOpen() || !spares_.isLending())
        return;
    spares_.restore(control_.display());
    XFlush(control_.display());
}

std::optional<QString> X11Keys::layoutName(quint16 code) const
{
    const auto keycode = KeyCodeMap::x11Keycode(code);
    if (!keycode)
        return std::nullopt;
    return layout_.capName(*keycode);
}

Keys::NativeKey X11Keys::nativeKey(quint32 nativeCode) const
{
    const quint16 code = KeyCodeMap::canonicalFromX11(nativeCode);
    return {code, KeyCodeMap::isModifierKey(code)};
}

// --- the control connection ---

std::optional<QString> X11Keys::ensureControl()
{
    if (control_.isOpen())
        return std::nullopt;
    if (auto problem = openControl()) {
        closeControl();
        return problem;
    }
    return std::nullopt;
}

std::optional<QString> X11Keys::openControl()
{
    if (auto problem = control_.open(displayName_))
        return problem;
    Display *display = control_.display();
    if (auto problem = layout_.load(display))
        return problem;

    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) {
        xkbEventType_ = eventBase;
        const unsigned int keymapChanges = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display, XkbUseCoreKbd, keymapChanges, keymapChanges);
    }
    // A held combination key then reports presses only, not a release before each repeat.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);

    int event = 0;
    int error = 0;
    hasXTest_ = XTestQueryExtension(display, &event, &error, &major, &minor);
    findXTestKeyboard();

    controlNotifier_ = std::make_unique<QSocketNotifier>(control_.fileDescriptor(), QSocketNotifier::Read);
    connect(controlNotifier_.get(), &QSocketNotifier::activated, this, &X11Keys::processControlEvents);
    processControlEventsLater();
    return std::nullopt;
}

void X11Keys::closeControl()
{
    spareRestore_->stop();
    if (control_.isOpen() && spares_.isLending())
        spares_.restore(control_.display()); // sent when the connection closes
    spares_.forget();
    controlNotifier_.reset();
    grabs_.clear(); // closing the connection ends its grabs
    control_.close();
    hasXTest_ = false;
    xtestKeyboard_ = -1;
    xkbEventType_ = -1;
}

void X11Keys::findXTestKeyboard()
{
    Display *display = control_.display();
    xtestKeyboard_ = -1;
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success)
        return;
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XISlaveKeyboard && qstrcmp(devices[i].name, kXTestKeyboardName) == 0)
            xtestKeyboard_ = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
}

void X11Keys::processControlEvents()
{
    if (!control_.isOpen())
        return;
    Display *display = control_.display();
    while (control_.isOpen() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) {
            handleGrabbedKey(event.xkey.keycode, event.xkey.state, event.type == KeyPress);
        } else if (event.type == xkbEventType_) {
            const int kind = reinterpret_cast<const XkbAnyEvent &>(event).xkb_type;
            if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify)
                layout_.load(display, keysDown_);
        }
    }
}

// Xlib reads events along with the replies of our calls; the socket then stays quiet although
// events wait in Xlib's queue. They are handled from the event loop, not inside the call.
void X11Keys::processControlEventsLater()
{
    if (control_.isOpen() && XEventsQueued(control_.display(), QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, &X11Keys::processControlEvents, Qt::QueuedConnection);
}

// --- the watch ---

void X11Keys::handleRawEvent(const RawKeyEvent &raw)
{
    if (raw.type == RawKeyEvent::Type::buttonPress) {
        if (raw.detail == Button1)
            reportClick();
        return;
    }
    if (raw.detail >= keysDown_.size())
        return;
    const bool down = raw.type == RawKeyEvent::Type::keyPress;
    const bool ours = raw.sourceDevice == xtestKeyboard_ && posted_.takeReturned(raw.detail, down);
    // The server's own auto-repeat makes no raw events; a repeat shows as another press of a
    // key that is down (from a keyboard driver or XTest), rarely with the server's mark.
    const bool repeat = down && (raw.isRepeat || keysDown_.test(raw.detail));
    keysDown_.set(raw.detail, down);
    const quint16 code = KeyCodeMap::canonicalFromX11(raw.detail);
    if (KeyCodeMap::isModifierKey(code)) {
        // A held modifier key reports its press once.
        if (!repeat)
            reportModifierKey(code, raw.detail, down, ours);
        return;
    }
    reportKey(code, raw.detail, down, repeat, ours);
}

void X11Keys::reportModifierKey(quint16 code, quint32 keycode, bool down, bool ours)
{
    held_.note(code, down);
    layout_.update(keycode, down);
    KeyEvent event;
    event.kind = KeyEvent::Kind::flagsChanged;
    event.keyCode = code;
    event.flags = held_.flags();
    event.isOurs = ours;
    emit keyEvent(event);
}

void X11Keys::reportKey(quint16 code, quint32 keycode, bool down, bool repeat, bool ours)
{
    KeyEvent event;
    event.kind = down ? KeyEvent::Kind::keyDown : KeyEvent::Kind::keyUp;
    event.keyCode = code;
    event.flags = held_.flags();
    if (down)
        event.text = layout_.typedText(keycode);
    event.isRepeat = repeat;
    event.isOurs = ours;
    if (!repeat)
        layout_.update(keycode, down);
    emit keyEvent(event);
}

void X11Keys::reportClick()
{
    KeyEvent event;
    event.kind = KeyEvent::Kind::leftMouseDown;
    event.flags = held_.flags();
    emit keyEvent(event);
}

// --- combinations ---

std::optional<QString> X11Keys::grabKeyVariants(quint32 keycode, quint32 modifiers)
{
    Display *display = control_.display();
    int error = Success;
    {
        XErrorTrap trap(display);
        for (const unsigned int lock : kLockVariants)
            XGrabKey(display, static_cast<int>(keycode), modifiers | lock, DefaultRootWindow(display), False,
                     GrabModeAsync, GrabModeAsync);
        error = trap.sync();
    }
    processControlEventsLater();
    if (error == Success)
        return std::nullopt;
    // Some variants may have been granted: give them back.
    ungrabKeyVariants(keycode, modifiers);
    if (error == BadAccess)
        return QStringLiteral("the combination is grabbed by another program (BadAccess)");
    return QStringLiteral("the X display refused the combination (X error %1)").arg(error);
}

void X11Keys::ungrabKeyVariants(quint32 keycode, quint32 modifiers)
{
    Display *display = control_.display();
    {
        XErrorTrap trap(display);
        for (const unsigned int lock : kLockVariants)
            XUngrabKey(display, static_cast<int>(keycode), modifiers | lock, DefaultRootWindow(display));
        trap.sync();
    }
    processControlEventsLater();
}

void X11Keys::handleGrabbedKey(quint32 keycode, quint32 state, bool press)
{
    // A press must carry the grab's modifiers; a release ends a pressed grab of that key
    // whatever is still held (the modifiers may have been let go first).
    const auto grab = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab &g) {
        return g.keycode == keycode && (press ? (state & kComboMask) == g.modifiers : g.pressed);
    });
    if (grab == grabs_.end() || grab->pressed == press)
        return; // not ours, or an auto-repeated press of a held combination
    grab->pressed = press;
    emit combinationChanged(grab->id, press);
}

} // namespace ravlo
