#pragma once

#include "base/Telemetry.h"

#include "clock/Clock.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace ravlo {

class Preferences;
class Timer;

namespace analytics {

// The application's client of the analytics service, a PostHog-compatible batch endpoint. One
// per process, made by the composition root and passed to everyone who records events.
//
// Nothing is recorded unless the user's consent is on and a project key is configured
// (configure()); nothing is sent without an ingestion address either. A recorded event passes
// the allow-lists (Allowed::scrub), is stamped with the clock's wall time and the identity in
// use (the install id, or the account's user id after identify()), and joins a queue of at most
// kMaxQueued events, oldest dropped first. The queue is mirrored into the spool file, at most
// once per kSpoolInterval, so that events survive a quit or a crash; the next run that is
// enabled restores it. The head of the queue (at most kBatchSize events) is sent kFirstDelay
// after an event was recorded; a failed send is retried after a delay doubling up to
// kLongestDelay, a success or a refusal (4xx) removes the batch's events and resets the delay.
// One send is in flight at a time, and its answer removes exactly the events it carried (each
// queued event has a sequence number of its own, never sent), whatever the cap dropped or
// recording added meanwhile.
//
// Its state belongs to the GUI thread: every public member is called there, and every result
// comes back there, which puts the changes of state in one order. The HTTPS requests run on a
// worker of its own, one at a time, and the spool's reads and writes on another, in the order
// asked, so that the GUI thread never waits for the network or a file (shutdown() aside). Every
// delay runs on the clock given. Log lines go to Log::telemetry.
class PostHog final : public QObject, public Telemetry {
    Q_OBJECT
public:
    struct Parts {
        Clock &clock;             // every delay, and the events' time stamps
        Preferences &preferences; // holds the install id
        QString spoolPath;        // the application passes defaultSpoolPath()
    };

    static constexpr std::size_t kMaxQueued = 500;
    static constexpr std::size_t kBatchSize = 40;
    static constexpr std::chrono::seconds kSpoolInterval{5};
    static constexpr std::chrono::seconds kFirstDelay{5};
    static constexpr std::chrono::seconds kLongestDelay{300};
    static constexpr std::chrono::seconds kRequestTimeout{15};
    static constexpr qsizetype kLargestReplyBytes = 64 * 1024; // the service's answer to a batch

    // "telemetry-spool.json" in the data folder (Paths::dataFolder()), which is the user's own
    // also during a build-verification run.
    static QString defaultSpoolPath();

    // Disabled, with the install id as identity; makes and stores the install id when the
    // preferences hold none.
    explicit PostHog(Parts parts, QObject *parent = nullptr);
    // Shuts down (shutdown()) when that has not happened yet, then waits for the workers.
    ~PostHog() override;

    // Takes the key (none when empty) and the address (an https address that parses, else the
    // one in use stays, with a warning), and enables the client with consent and a key. Turning
    // on restores the last run's spool; turning off (or staying off) drops the queue and deletes
    // the spool file. Logs "telemetry on" or "telemetry off".
    void configure(std::optional<QString> apiKey, std::optional<QString> host, bool enabled) override;
    // The properties sent with every event, allow-listed.
    void setContext(const TelemetryProperties &properties) override;
    // The account's user id becomes the identity; a change of identity records "$create_alias"
    // tying the new id to the previous one. The id in use, or an empty one, changes nothing.
    void identify(const QString &userId) override;
    // The identity returns to the stored install id (a fresh one, not stored, when it is gone).
    void forgetIdentity() override;
    // Records `event` (an event of the vocabulary, by its name) with its allowed properties,
    // when enabled.
    void capture(const QString &event, const TelemetryProperties &properties) override;
    // capture() with the property "error_kind": `kind` when it is an allowed value, else
    // "server_error".
    void report(const QString &event, const QString &kind, const TelemetryProperties &properties) override;
    // Sends one batch now, unless a send is in flight already; `done` runs on the GUI thread
    // when the attempt (or the one in flight) has ended, at once when there is nothing to send.
    void flush(std::function<void()> done) override;
    bool enabled() const override;
    // At quit: waits for a send in flight and applies its answer, then writes the queue into
    // the spool file (or deletes it when the queue is empty), here and now. Afterwards nothing
    // is recorded or sent.
    void shutdown() override;

    // A batch is on its way to the service.
    bool isSending() const { return sending_; }

signals:
    // A write or a deletion of the spool file asked for has ended (it may have failed; spool
    // problems are silent).
    void spoolWritten();

private:
    struct Queued {
        quint64 sequence; // internal, never sent: tells the events apart when they leave
        QJsonObject event;
    };
    struct SendOutcome {
        bool replied = false;
        int status = 0;
        QString problem;
    };

    static SendOutcome sendBatch(const QUrl &url, const QString &apiKey, const std::vector<QJsonObject> &batch);

    void takeHost(const QString &host);
    void turnOn();
    void turnOff();

    void enqueue(const QString &name, const TelemetryProperties &properties, const QJsonObject &extra);
    QJsonObject eventObject(const QString &name, const TelemetryProperties &properties, const QJsonObject &extra) const;
    void append(std::vector<QJsonObject> events, bool atFront);
    std::vector<QJsonObject> snapshot() const;

    void persist();
    void writeSpool();
    void deleteSpool();
    void writeSpoolNow();

    void restore();
    void finishRestore(std::vector<QJsonObject> restored);

    bool canSend() const;
    void scheduleFlush();
    bool startSend();
    void finishSend(quint64 send, const SendOutcome &outcome);
    void removeSent();
    void endFlushes();

    Parts parts_;
    Timer *flushTimer_ = nullptr;
    Timer *persistTimer_ = nullptr;

    std::optional<QString> apiKey_;
    std::optional<QUrl> batchUrl_; // the address + "/batch"; none until an address is given
    bool enabled_ = false;
    bool stopped_ = false; // shutdown() has run
    QString distinctId_;
    TelemetryProperties superProperties_;

    std::deque<Queued> queue_; // oldest first
    quint64 nextSequence_ = 0;
    unsigned failures_ = 0; // failed sends in a row
    std::optional<Clock::Instant> lastPersisted_;

    // Each change between on and off starts a new period; what a period asked of the spool
    // worker is dropped when it comes back in a later one.
    unsigned period_ = 0;
    bool restoring_ = false;   // the spool of the last run is being read
    bool spoolBehind_ = false; // a spool write was held back while restoring
    QFuture<std::vector<QJsonObject>> restoreRead_;

    bool sending_ = false;
    quint64 sendNumber_ = 0;        // the send in flight, to match its answer
    std::vector<quint64> inFlight_; // the sequences of its batch, ascending
    QFuture<SendOutcome> send_;
    std::vector<std::function<void()>> flushWaiters_;

    // Last: destroyed first, once the destructor has waited for them.
    QThreadPool spoolWorker_;
    QThreadPool sendWorker_;
};

} // namespace analytics
} // namespace ravlo
