#pragma once

#include "../SingleInstance.h"

#include <QList>
#include <QPointer>

namespace ravlo {

// A single instance for tests, without a bus. Alone, a claim owns the instance. Given a running
// copy (another fake), a claim hands its request over to that copy as the bus would: the running
// copy hears it on the next turn of the event loop, and a request to open an unknown window is
// refused. A callback address goes over the same way. Every answer comes from the event loop, never
// from inside a call.
class FakeSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    explicit FakeSingleInstance(QStringList windowNames, QObject *parent = nullptr);

    // One request a later copy handed over: the window to open ("" to show), and its token.
    struct Request {
        QString window;
        QString activationToken;
        friend bool operator==(const Request &, const Request &) = default;
    };

    void claim(const QString &window) override;

    // The copy that runs already (none: this one will own the instance). Set before claim().
    void setRunningCopy(FakeSingleInstance *running) { running_ = running; }
    // What a later copy asks of this one, as the bus delivers it: showYourselfAsked() or, for a
    // known window, openAsked(), on the next turn of the event loop; false (and nothing heard)
    // for an unknown window.
    bool ask(const Request &request);

    // The requests this copy handed over to the running one, oldest first.
    const QList<Request> &handedOver() const { return handedOver_; }

    // What handOverCallback() does from a copy beside this one: the running copy (when set)
    // hears `address` as callbackArrived() on the next turn of the event loop; kept in
    // handedOverCallbacks() either way.
    void handOverCallback(const QString &address);
    // What a later copy hands over to this one: callbackArrived(address) on the next turn of
    // the event loop.
    void deliverCallback(const QString &address);
    // The callback addresses this copy handed over, oldest first.
    const QStringList &handedOverCallbacks() const { return handedOverCallbacks_; }

private:
    QStringList windowNames_;
    QPointer<FakeSingleInstance> running_;
    QList<Request> handedOver_;
    QStringList handedOverCallbacks_;
};

} // namespace ravlo
