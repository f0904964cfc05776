/*
 * Picks the display a panel is to appear on, then helps check that the panel really got there. The
 * pure functions work on plain rectangles: choose() feeds decideScreen(), and describe() turns the
 * result into log text. screenBeingTypedInto() wraps them: it takes the screens and the pointer at
 * once, goes to a pool for slow reads of another application only when the pointer is on no
 * screen, and then chooses. The only state kept between calls is the text of the latest choice;
 * the log lines are built by the caller's thread and appended on a worker.
 */
#include "HudScreens.h"

#include <access/Accessibility.h>
#include <base/DictationLog.h>
#include <frontapp/FrontApp.h>
#include <tasks/Tasks.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {

namespace {

QString basisName(HudScreens::Basis basis)
{
    switch (basis) {
    case HudScreens::Basis::caret:
        return QStringLiteral("caret");
    case HudScreens::Basis::window:
        return QStringLiteral("window");
    case HudScreens::Basis::pointer:
        return QStringLiteral("pointer");
    case HudScreens::Basis::first:
        break;
    }
    // Stands outside the switch so that `first` and a value matching no enumerator both get a
    // name.
    return QStringLiteral("first");
}

// isEmpty() covers zero and negative sides, so two negative sides cannot multiply into a positive
// area.
double area(const QRectF &rect)
{
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// Whether `frame` meets `screen`: they overlap, or, for a frame without area, its top-left
// corner lies on the screen (edges included).
bool meets(const QRectF &frame, const QRectF &screen)
{
    // QRectF::intersects() is false for a rectangle with a zero side, so such a frame would count
    // as off every screen; it gets the corner test below instead.
    if (frame.width() > 0 && frame.height() > 0)
        return frame.intersects(screen);
    // normalized() makes the corner the real top left when a side is negative. Unlike contains(),
    // the right and bottom edges count here: a 0x0 frame at x 1920 still meets a screen spanning 0
    // to 1920.
    const QPointF corner = frame.normalized().topLeft();
    return corner.x() >= screen.left() && corner.x() <= screen.right() && corner.y() >= screen.top() &&
           corner.y() <= screen.bottom();
}

// Created on first use and not guarded by a lock, so reads and writes must stay on one thread.
QString &lastDecisionText()
{
    static QString text;
    return text;
}

std::optional<QRectF> toRectF(const std::optional<QRect> &rect)
{
    if (!rect)
        return std::nullopt;
    return QRectF(*rect);
}

} // namespace

bool HudScreens::contains(const QRectF &frame, QPointF point)
{
    // Any comparison with NaN is false, so a point with a NaN coordinate lies in no frame.
    return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
           point.y() < frame.bottom();
}

QList<QRectF> HudScreens::framesOf(const QList<DisplayScreen> &screens)
{
    QList<QRectF> frames;
    frames.reserve(screens.size());
    // QRectF's right() is left plus width, while QRect's is one less. A 1920 wide screen at 0 thus
    // ends at 1920 here, and the half-open test gives pixel 1919 to it and 1920 to its right-hand
    // neighbour.
    for (const DisplayScreen &screen : screens)
        frames.append(QRectF(screen.geometry));
    return frames;
}

std::optional<int> HudScreens::screenAt(QPointF point, const QList<QRectF> &screens)
{
    // Where screens overlap, as mirrored ones do, the earlier one in the list wins.
    for (int i = 0; i < screens.size(); ++i) {
        if (contains(screens.at(i), point))
            return i;
    }
    return std::nullopt;
}

std::optional<HudScreens::ScreenDecision> HudScreens::decideScreen(const std::optional<QRectF> &caret,
                                                                   const std::optional<QRectF> &windowFrame,
                                                                   QPointF pointer, const QList<QRectF> &screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    // A window failing this is treated as unknown: it neither rejects the caret nor decides the
    // screen.
    const bool windowCounts = windowFrame && windowFrame->width() > 1 && windowFrame->height() > 1;
    bool caretOutsideWindow = false;

    // Only the position is checked, not the size: a caret of zero width still has a usable
    // midpoint.
    if (caret && std::isfinite(caret->x()) && std::isfinite(caret->y())) {
        const QPointF middle = caret->center();
        const QRectF slack =
            windowCounts ? windowFrame->adjusted(-kCaretSlack, -kCaretSlack, kCaretSlack, kCaretSlack) : QRectF();
        // With a window from 0 to 800 across, the grown frame ends at 804: a midpoint at 803 is
        // accepted, one at 804 is not. An accepted midpoint that lies on no screen falls through
        // to the window without setting the flag.
        if (windowCounts && !contains(slack, middle)) {
            caretOutsideWindow = true;
        } else if (const auto at = screenAt(middle, screens)) {
            return ScreenDecision{*at, Basis::caret, false};
        }
    }

    if (windowCounts) {
        std::optional<int> best;
        double bestArea = 0;
        for (int i = 0; i < screens.size(); ++i) {
            const double overlap = area(windowFrame->intersected(screens.at(i)));
            // Starting from 0 with a strict comparison rules out screens the window does not touch
            // and keeps the earlier one on a tie. A window 400 wide and 100 high at x 1800, across
            // a border at 1920, covers 12000 on the left and 28000 on the right, so the right
            // screen wins.
            if (overlap > bestArea) {
                best = i;
                bestArea = overlap;
            }
        }
        if (best)
            return ScreenDecision{*best, Basis::window, caretOutsideWindow};
    }

    // choose() calls in only when the pointer is on no screen, so this step matters to direct
    // callers.
    if (const auto at = screenAt(pointer, screens))
        return ScreenDecision{*at, Basis::pointer, caretOutsideWindow};
    return ScreenDecision{0, Basis::first, caretOutsideWindow};
}

QString HudScreens::describe(const std::optional<ScreenDecision> &decision, QPointF pointer,
                             const QList<QRectF> &screens)
{
    // The pointer's screen is logged whatever decided, so a line can show the two disagreeing.
    const auto pointed = screenAt(pointer, screens);
    const QString pointerPart =
        QStringLiteral(" pointer=") + (pointed ? QString::number(*pointed + 1) : QStringLiteral("none"));
    if (!decision)
        return QStringLiteral("hud display=none of %1").arg(screens.size()) + pointerPart;
    QString text = QStringLiteral("hud display=%1 of %2 by=%3")
                       .arg(decision->screen + 1)
                       .arg(screens.size())
                       .arg(basisName(decision->basis));
    if (decision->caretOutsideWindow)
        text += QStringLiteral(" caret=outside-window");
    return text + pointerPart;
}

HudScreens::Choice HudScreens::choose(const QList<DisplayScreen> &screens, QPointF pointer, const TypingPlace &place)
{
    const QList<QRectF> frames = framesOf(screens);
    Choice choice;
    if (const auto at = screenAt(pointer, frames))
        choice.decision = ScreenDecision{*at, Basis::pointer, false};
    else
        choice.decision = decideScreen(place.caret, place.window, pointer, frames);
    choice.description = describe(choice.decision, pointer, frames);
    // The index refers to `frames`, which has the same order and length as `screens`, so it can be
    // used on either.
    if (choice.decision && choice.decision->screen >= 0 && choice.decision->screen < screens.size())
        choice.screen = screens.at(choice.decision->screen);
    else if (!screens.isEmpty())
        choice.screen = screens.first();
    return choice;
}

QFuture<HudScreens::Choice> HudScreens::screenBeingTypedInto(Screens &screens, Accessibility *access, FrontApp *front,
                                                             QObject *context)
{
    const QList<DisplayScreen> now = screens.screens();
    const QPointF pointer = screens.pointer();
    // With neither layer to ask, the empty place leads to the first screen, or to no screen if the
    // list is empty.
    if (screenAt(pointer, framesOf(now)) || (!access && !front)) {
        Choice choice = choose(now, pointer, {});
        lastDecisionText() = choice.description;
        return QtFuture::makeReadyFuture(std::move(choice));
    }
    // Focus state belongs to the GUI thread, so it is read here and handed to the pool by value.
    const std::optional<QRect> own = ownWindowFrame();
    const qint64 ownPid = QCoreApplication::applicationPid();
    QFuture<TypingPlace> place =
        detached(Pool::context, [access, front, own, ownPid] { return readTypingPlace(access, front, own, ownPid); });
    // The screens and pointer are captured by value: the choice fits the moment of the call even
    // if the pointer has moved during the reads.
    return continueOn(place, context, [now, pointer](const TypingPlace &read) {
        Choice choice = choose(now, pointer, read);
        lastDecisionText() = choice.description;
        return choice;
    });
}

QString HudScreens::lastDecision()
{
    return lastDecisionText();
}

std::optional<QRect> HudScreens::ownWindowFrame()
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return std::nullopt;
    const QWindow *window = QGuiApplication::focusWindow();
    if (!window || !window->isVisible())
        return std::nullopt;
    // Includes the window manager's decorations, unlike geometry().
    return window->frameGeometry();
}

std::optional<QRect> HudScreens::frontmostWindowFrame(FrontApp &front, qint64 ownPid)
{
    const std::optional<ActiveWindowFrame> active = front.activeWindowFrame(kReadTimeout);
    if (!active || active->pid == ownPid || active->frame.width() <= 1 || active->frame.height() <= 1)
        return std::nullopt;
    return active->frame;
}

std::optional<QRect> HudScreens::caretOf(Accessibility &access, qint64 pid)
{
    const AccessibleElement element = access.focusedElement(pid);
    if (!element)
        return std::nullopt;
    // Must come before the bounds call, which is the one it limits.
    element.token()->setTimeout(kReadTimeout);
    const Outcome<QRect> bounds = access.caretBounds(element);
    if (!bounds)
        return std::nullopt;
    return bounds.value();
}

HudScreens::TypingPlace HudScreens::readTypingPlace(Accessibility *access, FrontApp *front,
                                                    std::optional<QRect> ownWindow, qint64 ownPid)
{
    TypingPlace place;
    if (ownWindow) { // this application is in front: its own caret is not read
        place.window = QRectF(*ownWindow);
        return place;
    }
    if (!front)
        return place;
    const std::optional<ActiveWindowFrame> active = front->activeWindowFrame(kReadTimeout);
    // Reached when this process owns the active window but no own frame was passed in; the place
    // stays empty, so the pointer or the first screen decides.
    if (!active || active->pid == ownPid)
        return place;
    if (access && active->pid > 0)
        place.caret = toRectF(caretOf(*access, active->pid));
    // Tested after the caret is read, so a tiny window still leaves the caret, which
    // decideScreen() then accepts without a window test.
    if (active->frame.width() > 1 && active->frame.height() > 1)
        place.window = QRectF(active->frame);
    return place;
}

QFuture<bool> HudScreens::windowServerDraws(Screens &screens, const QWindow *window)
{
    // winId() would create the native window if there were none, so the handle is tested first.
    if (!window || !window->handle())
        return QtFuture::makeReadyFuture(false);
    // The worker gets only the number, so `window` may be destroyed while the question is pending.
    const quint64 id = window->winId();
    Screens *asked = &screens;
    return detached(Pool::work, [asked, id] { return asked->windowServerDraws(id); });
}

std::optional<quint32> HudScreens::displayID(const std::optional<DisplayScreen> &screen)
{
    if (!screen)
        return std::nullopt;
    return screen->id;
}

QStringList HudScreens::problems(bool visible, double alpha, bool drawn, const QRectF &frame,
                                 const QList<QRectF> &screens)
{
    QStringList reasons;
    if (!visible)
        reasons.append(QStringLiteral("not ordered in"));
    // The text is rounded but the test is not: 0.987 fails and is reported as "alpha 0.99".
    if (alpha < 0.99)
        reasons.append(QString::asprintf("alpha %.2f", alpha));
    // Cutting instead of rounding keeps the message consistent with the limit: a width of 39.6
    // reads as 39, not as an acceptable 40.
    if (frame.width() < 40 || frame.height() < 16)
        reasons.append(QStringLiteral("size %1x%2")
                           .arg(qint64(std::trunc(frame.width())))
                           .arg(qint64(std::trunc(frame.height()))));
    // none_of is true for an empty list, so having no screens is reported here too.
    if (std::none_of(screens.begin(), screens.end(), [&](const QRectF &screen) { return meets(frame, screen); }))
        reasons.append(QStringLiteral("on no display"));
    // A hidden or faded panel is already explained by the reasons above, so the drawing answer
    // counts only without them.
    if (visible && alpha >= 0.99 && !drawn)
        reasons.append(QStringLiteral("not drawn"));
    return reasons;
}

std::optional<quint32> HudScreens::followPointer(const QList<DisplayScreen> &screens, QPointF pointer,
                                                 std::optional<quint32> anchor)
{
    const auto at = screenAt(pointer, framesOf(screens));
    if (!at)
        return std::nullopt;
    const std::optional<quint32> id = screens.at(*at).id;
    // An empty anchor never equals a known id, so the first tick on an identified screen returns
    // it. Nothing is remembered here: until the caller stores the id as its anchor, each tick
    // returns it again.
    if (!id || id == anchor)
        return std::nullopt;
    return id;
}

QString HudScreens::decisionLine(const QString &description, Clock::WallTime at)
{
    return DictationLog::line(description, at);
}

QString HudScreens::didNotAppearLine(const QStringList &problems, int failedInARow, qint64 panelAgeSeconds,
                                     int screenCount, Clock::WallTime at)
{
    // The arguments are filled in one after another, so a problem text must not contain a percent
    // sign followed by a digit, or a later number would land in it; those from problems() contain
    // none.
    return DictationLog::line(QStringLiteral("hud did not appear (%1); made again, %2 in a row, panel %3s old, "
                                             "%4 display(s)")
                                  .arg(problems.join(QStringLiteral(", ")))
                                  .arg(failedInARow)
                                  .arg(panelAgeSeconds)
                                  .arg(screenCount),
                              at);
}

QFuture<void> HudScreens::logDecision(const QString &description, Clock::WallTime at)
{
    const QString text = decisionLine(description, at);
    return detached(Pool::work,
                    [text] { DictationLog::append(text, DictationLog::location(), DictationLog::kSizeLimit); });
}

QFuture<void> HudScreens::logDidNotAppear(const QStringList &problems, int failedInARow, qint64 panelAgeSeconds,
                                          int screenCount, Clock::WallTime at)
{
    const QString text = didNotAppearLine(problems, failedInARow, panelAgeSeconds, screenCount, at);
    return detached(Pool::work,
                    [text] { DictationLog::append(text, DictationLog::location(), DictationLog::kSizeLimit); });
}

} // namespace ravlo::shell
