#pragma once

#include "typing/corrections/CorrectionTracker.h"
#include "typing/corrections/FieldReader.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

class Clock;
class CorrectionSession;
class SerialWork;
struct FocusedField;

// A dictation's text as this application typed it into an application (`appID`, "?" when
// unknown), recorded so that sessions still watching that application cut it out of their
// readings rather than take it for an edit of theirs. Once a session watches that very
// dictation, `session` names it; when that session finishes, `finishedPassage` keeps the
// passage as it last followed it.
struct LaterText {
    QString typed;
    QString appID;
    QPointer<CorrectionSession> session;
    std::optional<QString> finishedPassage;
};

// Watches one insertion: the field that just received a dictation, for at most five minutes.
// It finds the dictated passage in the field (the baseline), then reads the field whenever
// something may have changed it (after keystrokes and around Return, when the focus leaves,
// after a click, and on a poll that slows from every second to every five after the first
// half-minute) and hands every reading to its CorrectionTracker. The tracker's reports go out
// at once as reported(); when the tracker stops, the baseline is never found, or the owner
// ends the session, it finishes: it settles the tracker one last time, reports what is left,
// writes a one-line summary to the log and the dictation log, and says finished().
//
// GUI thread only, with every timer on the Clock seam. The field is read on the accessibility
// bus through SerialWork (Pool::context): a read is asked for at uptime t, runs in order after
// the reads asked before it, and its reading is handed to the tracker on the GUI thread with
// that time t. A finished session ignores every read still on its way and every timer. The
// register of sessions (CorrectionSessionRegister) creates sessions, passes them the user's
// keystrokes and clicks, and ends them.
class CorrectionSession : public QObject {
    Q_OBJECT
public:
    using ReadReason = CorrectionTracker::ReadReason;

    // Counters for the summary line.
    struct Stats {
        std::optional<double> baselineAfter; // seconds from the start until the baseline was found
        int reads = 0;                       // field reads made
        int failed = 0;                      // reads that gave nothing
        int viaValue = 0;                    // successful reads of the field's text
        int viaRange = 0;                    // successful reads of a range of it (none on this bus)
        bool selection = false;              // some read showed a selection, or a caret not at the text's end
        int switched = 0;                    // moves to another element of the application
        int reports = 0;                     // reports passed on
        QString ended = QStringLiteral("window");
        QMap<int, int> errors; // why reads failed: accessibility error number -> count
    };

    // The watch's timings, in seconds.
    static constexpr double kBaselineRetry = 0.1;
    static constexpr int kBaselineAttempts = 30; // after the first: 31 in all
    static constexpr double kFastPollsFor = 30;
    static constexpr double kFastPoll = 1;
    static constexpr double kSlowPoll = 5;
    static constexpr double kTickSlack = 0.005;
    static constexpr int kFailuresBeforeMoving = 3;

    // `field` is the focused element of the field typed into (never null); `appID` its
    // application's identifier. `bus` and `clock` must outlive the session; the reader's layers
    // must outlive every read in flight.
    CorrectionSession(QString utteranceID, QString inserted, std::shared_ptr<const FocusedField> field, QString appID,
                      std::shared_ptr<const FieldReader> reader, SerialWork &bus, Clock &clock,
                      QObject *parent = nullptr);
    ~CorrectionSession() override;

    // The baseline search: the owner makes the first call, with attempt 0.
    void findBaseline(int attempt);
    // Ends the session (once; later calls do nothing).
    void finish();
    // Reads the field now (asked at this uptime) for `why` and feeds the tracker.
    void read(ReadReason why);
    // Schedules such a read at uptime `at`, once per reason and millisecond.
    void scheduleRead(double at, ReadReason why);
    // The user's keystroke at uptime `at` in the watched field: the tracker records it; the
    // Return read happens at once, the other reads it wants are scheduled.
    void keystroke(const UserKeystroke &keystroke, double at);
    // The watched field lost the focus as of now: forget the typed run and read once.
    void focusLost();

    const QString &utteranceID() const { return utteranceID_; }
    const QString &inserted() const { return inserted_; }
    const QString &appID() const { return appID_; }
    const Stats &stats() const { return stats_; }
    bool isFinished() const { return finished_; }
    const std::optional<CorrectionTracker> &tracker() const { return tracker_; }
    // Clears the tracker's recorded keystrokes (a click may have moved the caret).
    void clearKeys();
    // Whether the watched element had the keyboard focus when last checked (at first true).
    bool hasFocus() const { return hasFocus_; }
    void setHasFocus(bool focus) { hasFocus_ = focus; }
    // The bus side of the watched field: the work the owner queues to ask about its focus.
    std::shared_ptr<const FieldReader::Field> field() const { return field_; }

    // Texts dictated later into the same application, cut out of this session's readings.
    void addLater(std::shared_ptr<LaterText> later) { later_.append(std::move(later)); }
    // The dictation this session watches, as recorded before it was typed (if it was).
    void setOwnText(std::shared_ptr<LaterText> own) { own_ = std::move(own); }

    // The text a later text stands for in this session's readings: its session's passage as
    // last followed (or as it ended), else the text as typed; empty when there is nothing to cut.
    static QString textToCut(const LaterText &later);
    // `reading` without each of `texts` (trimmed; empty ones skipped): its last occurrence is
    // removed, with a single space right before it; the caret and the selection's end move with
    // the text (into a removed range: to its start).
    static CorrectionTracker::FieldReading cutting(const QList<QString> &texts,
                                                   const CorrectionTracker::FieldReading &reading);
    // "none", or the error counts by count (larger first), then by code: "-25212x3,-25204x1".
    static QString describe(const QMap<int, int> &errors);
    // The summary line written when the session finishes.
    QString summary() const;

signals:
    // One new report of the tracker, in order.
    void reported(ravlo::CorrectionSession *session, const ravlo::CorrectionTracker::Report &report);
    // The session has finished; it is not used again.
    void finished(ravlo::CorrectionSession *session);

private:
    double uptime() const;
    // Runs `action` at uptime `when` (at once when it has passed) unless the session is gone.
    void at(double when, std::function<void()> action);
    void schedulePoll(double after);
    void poll(double scheduledFor);
    void scheduleTick(double at);
    // When a read that fails may move the session to the element its application now focuses:
    // never; to any that reads (the baseline search); or after a few failures in a row, to one
    // the passage can be followed into.
    enum class Moving { never, toAnyReadable, afterFailures };
    // Queues a read of the field; `checkFocus`: also whether it still has the keyboard focus.
    // `arrived` gets the read, whether the session moved to another element for it, and the
    // focus (none when not asked or unreadable), unless the session is gone or has finished.
    struct Arrival {
        FieldReader::Read read;
        bool moved = false;
        std::optional<bool> focused;
        bool skipped = false; // the session had finished before the read's turn came
    };
    void queueRead(Moving moving, bool checkFocus, std::function<void(const Arrival &)> arrived);
    void baselineRead(int attempt, const Arrival &arrival);
    void readArrived(double at, ReadReason why, const Arrival &arrival);
    void count(const FieldReader::Read &read);
    void deliver();
    void deliverPending();

    const QString utteranceID_;
    const QString inserted_;
    const QString appID_;
    const std::shared_ptr<const FieldReader> reader_;
    SerialWork &bus_;
    Clock &clock_;
    const std::shared_ptr<FieldReader::Field> field_;
    const double startedAt_;
    Stats stats_;
    std::optional<CorrectionTracker> tracker_;
    std::size_t delivered_ = 0;
    bool finished_ = false;
    bool hasFocus_ = true;
    QSet<QString> pendingReads_;
    QList<std::shared_ptr<LaterText>> later_;
    std::shared_ptr<LaterText> own_;
};

} // namespace ravlo
