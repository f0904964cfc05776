/*
 * Keeps the running sessions in starting order and decides which of them a keystroke, click,
 * window activation or insertion concerns. Focus questions go to the bus in one batch; the answers
 * return to the GUI thread, where sessions that have ended meanwhile are skipped. A recorded text
 * is one object shared by the waiting list and the sessions told of it, so when start() links it
 * to its own session, they see the link too. Sessions leave the list through their finished()
 * signal.
 */
#include "CorrectionSessionRegister.h"

#include "access/FocusedField.h"
#include "clock/Clock.h"
#include "frontapp/FrontApp.h"
#include "tasks/Tasks.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace ravlo {

CorrectionSessionRegister::CorrectionSessionRegister(Accessibility &accessibility, FrontApp &frontApp, Clock &clock,
                                                     QObject *parent)
    : CorrectionSessions(parent), reader_(std::make_shared<const FieldReader>(accessibility, frontApp)), clock_(clock)
{
    connect(&frontApp, &FrontApp::activeWindowChanged, this, &CorrectionSessionRegister::activated);
    frontApp.watchActivations();
}

CorrectionSessionRegister::~CorrectionSessionRegister() = default;

double CorrectionSessionRegister::uptime() const
{
    return Clock::seconds(clock_.now().time_since_epoch());
}

void CorrectionSessionRegister::start(const QString &utteranceID, const QString &inserted,
                                      std::shared_ptr<const FocusedField> element, const QString &appID)
{
    // The text recorded just before this very dictation was typed belongs to its session now.
    std::shared_ptr<LaterText> own;
    // Text and application must both match exactly; of equal entries the oldest is taken. The
    // pointer is copied before removeAll(), which invalidates the iterator.
    const auto claimed = std::find_if(pending_.begin(), pending_.end(), [&](const std::shared_ptr<LaterText> &later) {
        return later->appID == appID && later->typed == inserted;
    });
    if (claimed != pending_.end()) {
        own = *claimed;
        pending_.removeAll(own);
    }

    auto *session =
        new CorrectionSession(utteranceID, inserted, std::move(element), appID, reader_, bus_, clock_, this);
    connect(session, &CorrectionSession::reported, this,
            [this](CorrectionSession *from, const CorrectionTracker::Report &report) {
                emit corrected(from->utteranceID(), report);
            });
    // Must be connected before the loop below: finish() says finished(), and sessionFinished(),
    // called directly, shortens active_. Without that the loop would not end. The new session is
    // appended last, so with three running the count becomes 4 and the oldest goes.
    connect(session, &CorrectionSession::finished, this, &CorrectionSessionRegister::sessionFinished);
    if (own) {
        own->session = session;
        session->setOwnText(own);
    }
    active_.append(session);
    while (active_.size() > kMaxActive)
        active_.first()->finish();
    session->findBaseline(0);
}

void CorrectionSessionRegister::sessionFinished(CorrectionSession *session)
{
    active_.removeAll(session);
    // Deletion waits for the event loop because the session is still inside its own finish(); the
    // QPointers to it then turn null by themselves.
    session->deleteLater();
}

void CorrectionSessionRegister::typing(const QString &text, const std::optional<QString> &into)
{
    auto later = std::make_shared<LaterText>(LaterText{text, into.value_or(QStringLiteral("?")), nullptr, {}});
    for (CorrectionSession *session : std::as_const(active_)) {
        if (!into || session->appID() == *into)
            session->addLater(later);
    }
    pending_.append(later);
    while (pending_.size() > kMaxPending)
        pending_.removeFirst();
}

void CorrectionSessionRegister::finish(const std::optional<QString> &beforeTypingInto)
{
    // A copy, since finish() removes sessions from active_ through sessionFinished() during the
    // loop.
    const QList<CorrectionSession *> snapshot = active_;
    for (CorrectionSession *session : snapshot) {
        if (!beforeTypingInto || session->appID() == *beforeTypingInto)
            session->finish();
    }
}

QList<CorrectionSession *> CorrectionSessionRegister::following() const
{
    QList<CorrectionSession *> sessions;
    for (CorrectionSession *session : active_) {
        if (session->tracker() && !session->isFinished())
            sessions.append(session);
    }
    return sessions;
}

void CorrectionSessionRegister::askFocus(const QList<CorrectionSession *> &sessions,
                                         std::function<void(CorrectionSession *, std::optional<bool>)> answered)
{
    if (sessions.isEmpty())
        return;
    std::vector<std::shared_ptr<const FieldReader::Field>> fields;
    QList<QPointer<CorrectionSession>> asked;
    for (CorrectionSession *session : sessions) {
        fields.push_back(session->field());
        asked.append(session);
    }
    // The work holds shared pointers to the reader and the fields and touches no session, as those
    // belong to the GUI thread. answers[i] belongs to asked[i]; an unreadable focus makes them all
    // none.
    QFuture<std::vector<std::optional<bool>>> work = bus_.run([reader = reader_, fields] {
        // One question for all: the element with the focus, compared with each watched one.
        const AccessibleElement focused = reader->focused();
        std::vector<std::optional<bool>> answers;
        for (const auto &field : fields) {
            if (focused.isNull())
                answers.emplace_back();
            else
                answers.emplace_back(focused == field->element);
        }
        return answers;
    });
    continueOn(work, this, [asked, answered = std::move(answered)](const std::vector<std::optional<bool>> &answers) {
        for (qsizetype i = 0; i < asked.size(); ++i) {
            CorrectionSession *session = asked[i];
            if (session && session->tracker() && !session->isFinished())
                answered(session, answers[std::size_t(i)]);
        }
    });
}

void CorrectionSessionRegister::keystroke(const UserKeystroke &keystroke)
{
    // Taken before the bus is asked, so a slow answer does not shift the keystroke's time. An
    // unreadable focus is treated as a lost one.
    const double t = uptime();
    askFocus(following(), [keystroke, t](CorrectionSession *session, std::optional<bool> focused) {
        if (focused == true)
            session->keystroke(keystroke, t);
        else if (session->hasFocus())
            session->focusLost();
    });
}

void CorrectionSessionRegister::click()
{
    const double t = uptime();
    // The focus is not asked for. A click at 100.0 is read at 100.25, with the reason poll, which
    // does not force a report as focus would.
    for (CorrectionSession *session : following()) {
        session->clearKeys();
        session->scheduleRead(t + kClickReadDelay, CorrectionTracker::ReadReason::poll);
    }
}

void CorrectionSessionRegister::activated()
{
    QList<CorrectionSession *> focused;
    for (CorrectionSession *session : following()) {
        if (session->hasFocus())
            focused.append(session);
    }
    askFocus(focused, [](CorrectionSession *session, std::optional<bool> stillFocused) {
        // The flag is checked again because it may have changed while the question was on its way.
        // It is cleared before the read so that the next activation does not read for the same
        // loss.
        if (stillFocused != true && session->hasFocus()) {
            session->setHasFocus(false);
            session->read(CorrectionTracker::ReadReason::focus);
        }
    });
}

} // namespace ravlo
