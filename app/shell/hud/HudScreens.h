#pragma once

#include <clock/Clock.h>
#include <screens/Screens.h>

#include <QFuture>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QObject;
class QWindow;

namespace ravlo {
class Accessibility;
class FrontApp;
} // namespace ravlo

namespace ravlo::shell {

// Where the dictation HUD (and the learned-word toast) is shown, and whether a shown HUD really
// is on screen.
//
// Coordinates are Qt's global ones: origin at the top left of the virtual desktop, y growing
// downward, in device-independent pixels. Screen frames, the pointer, the caret's bounds (the
// accessibility bus answers screen coordinates with the same origin) and window frames (from
// the X server) all come in these coordinates already, so nothing is converted. A point lies in
// a rectangle when it is at or right of / below its left and top edges and left of / above its
// right and bottom edges (contains()): a pixel belongs to exactly one of two screens that touch.
//
// The pure routines take plain values; the others say their thread.
class HudScreens {
public:
    HudScreens() = delete;

    // What decided the screen.
    enum class Basis { caret, window, pointer, first };

    struct ScreenDecision {
        int screen = 0; // index into the screen list that was passed in
        Basis basis = Basis::first;
        bool caretOutsideWindow = false; // a caret was known but lay outside the window, so it was ignored
        friend bool operator==(const ScreenDecision &, const ScreenDecision &) = default;
    };

    // Where another application is being typed into, read from it (both absent when unknown).
    struct TypingPlace {
        std::optional<QRectF> caret;  // the caret's bounds
        std::optional<QRectF> window; // the frame of the window being typed into
    };

    // A screen choice: the screen, the decision that led to it and the decision's description.
    struct Choice {
        std::optional<DisplayScreen> screen; // none only when there is no screen at all
        std::optional<ScreenDecision> decision;
        QString description; // describe() of the decision
    };

    // How long each read of another application (caret, active window) may wait.
    static constexpr std::chrono::milliseconds kReadTimeout{150};
    // How much a window frame is grown on every side before the caret is tested against it.
    static constexpr double kCaretSlack = 4;

    // The point test of every rule here (see above).
    static bool contains(const QRectF &frame, QPointF point);
    // The screens' whole frames, in list order.
    static QList<QRectF> framesOf(const QList<DisplayScreen> &screens);
    // Index of the first frame containing `point`, none when none does.
    static std::optional<int> screenAt(QPointF point, const QList<QRectF> &screens);

    // The decision among `screens` (frames in list order): a caret with finite x and y decides
    // by its midpoint's screen, unless a window (wider and taller than 1) is known and the
    // midpoint lies outside it grown by kCaretSlack (then the caret is ignored and
    // caretOutsideWindow set); else the window, by the largest intersection area (ties to the
    // earlier screen, area 0 never decides); else the pointer's screen; else screen 0. None
    // when `screens` is empty.
    static std::optional<ScreenDecision> decideScreen(const std::optional<QRectF> &caret,
                                                      const std::optional<QRectF> &windowFrame, QPointF pointer,
                                                      const QList<QRectF> &screens);

    // The log text of a decision: "hud display=<n> of <count> by=<basis>[ caret=outside-window]
    // pointer=<n|none>", or "hud display=none of <count> pointer=<n|none>" without a decision
    // (screens numbered from 1).
    static QString describe(const std::optional<ScreenDecision> &decision, QPointF pointer,
                            const QList<QRectF> &screens);

    // The choice among `screens` with the pointer at `pointer`: the pointer's screen when it is
    // on one (basis pointer: `place` is not looked at), else decideScreen() of `place`. The
    // screen is the decided one, else the primary (first) screen; none without screens.
    static Choice choose(const QList<DisplayScreen> &screens, QPointF pointer, const TypingPlace &place);

    // --- The screen being typed into (GUI thread) ---

    // The screen for the HUD or the toast, chosen as choose() says. When the pointer is on a
    // screen the choice is made at once and the future is already finished: no other
    // application is asked. Otherwise the window frame (ownWindowFrame(), else the front
    // window) and the caret are read on Pool::context, each read bounded to kReadTimeout, and
    // the choice, made among the screens and with the pointer of the moment of the call, is
    // delivered on the GUI thread while `context` exists (continueOn). Either way lastDecision()
    // is replaced when the choice is made. `access` and `front` may be null (then nothing is
    // read from them); all three layers must outlive the reads (the application's do).
    static QFuture<Choice> screenBeingTypedInto(Screens &screens, Accessibility *access, FrontApp *front,
                                                QObject *context);
    // The description of the most recent choice; empty before the first. GUI thread.
    static QString lastDecision();

    // The frame of this application's active window when this application is the active one
    // and the window is visible; none otherwise. GUI thread.
    static std::optional<QRect> ownWindowFrame();
    // The frame of the desktop's active window when it belongs to another process than
    // `ownPid` and is wider and taller than 1; none otherwise. Waits up to kReadTimeout: never
    // on the GUI thread.
    static std::optional<QRect> frontmostWindowFrame(FrontApp &front, qint64 ownPid);
    // The caret's bounds in the focused element of application `pid` (each bus call bounded to
    // kReadTimeout once the element is found); none when anything fails. Never on the GUI
    // thread.
    static std::optional<QRect> caretOf(Accessibility &access, qint64 pid);
    // What choose() needs besides the pointer: with `ownWindow` (this application in front)
    // that window and no caret; else the front window of another process and its caret. Never
    // on the GUI thread.
    static TypingPlace readTypingPlace(Accessibility *access, FrontApp *front, std::optional<QRect> ownWindow,
                                       qint64 ownPid);

    // --- The appearance check ---

    // Screens::windowServerDraws() of the native window of `window`, asked on Pool::work (the
    // answer may take up to Screens::kDrawsTimeout). Finished at once with false for no window
    // or one without a native window. `screens` must outlive the question.
    static QFuture<bool> windowServerDraws(Screens &screens, const QWindow *window);

    // The display identifier of `screen`: its id (Screens::displayIdOf of its output name);
    // none for no screen or an unnamed one.
    static std::optional<quint32> displayID(const std::optional<DisplayScreen> &screen);

    // Why a panel is not on screen, in this order: "not ordered in" (not visible); "alpha
    // 0.42" (alpha below 0.99, two decimals); "size 0x0" (narrower than 40 or lower than 16,
    // whole numbers cut toward zero); "on no display" (the frame meets no screen frame); "not
    // drawn" (visible, alpha at least 0.99, and the window server does not draw it). Empty
    // when the panel is fine.
    static QStringList problems(bool visible, double alpha, bool drawn, const QRectF &frame,
                                const QList<QRectF> &screens);

    // The follow-pointer decision of one tick (the caller ticks only while its panel exists, is
    // visible and has an alpha above 0): the display id the panel is to be anchored to and
    // re-placed on, when the pointer is on a screen that has an id and that id differs from
    // `anchor` (or there is no anchor); none when nothing is to change.
    static std::optional<quint32> followPointer(const QList<DisplayScreen> &screens, QPointF pointer,
                                                std::optional<quint32> anchor);

    // The dictation-log line of a new dictation's screen choice: timestamp, two spaces, the
    // description (lastDecision()), line feed.
    static QString decisionLine(const QString &description, Clock::WallTime at);
    // The dictation-log line of a failed appearance check: "<timestamp>  hud did not appear
    // (<problems joined by ", ">); made again, <n> in a row, panel <s>s old, <count> display(s)".
    static QString didNotAppearLine(const QStringList &problems, int failedInARow, qint64 panelAgeSeconds,
                                    int screenCount, Clock::WallTime at);
    // Append those lines to the dictation log (DictationLog::location(), kSizeLimit) on
    // Pool::work; the line is made at the call. The future finishes when it is written.
    static QFuture<void> logDecision(const QString &description, Clock::WallTime at);
    static QFuture<void> logDidNotAppear(const QStringList &problems, int failedInARow, qint64 panelAgeSeconds,
                                         int screenCount, Clock::WallTime at);
};

} // namespace ravlo::shell
