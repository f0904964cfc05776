/*
 * Plays both sides of a hand-over in memory: the later copy records what it sends and passes it to
 * the running copy, which queues its signals for the event loop.
 */
#include "FakeSingleInstance.h"

#include <QMetaObject>

#include <utility>

namespace ravlo {

FakeSingleInstance::FakeSingleInstance(QStringList windowNames, QObject *parent)
    : SingleInstance(parent), windowNames_(std::move(windowNames))
{}

void FakeSingleInstance::claim(const QString &window)
{
    Claim claim = Claim::owned;
    // A QPointer, so a running copy destroyed before the claim reads as null and this copy owns
    // the instance.
    if (running_) {
        const Request request{window, activationToken()};
        handedOver_.append(request);
        // The result is not used: a refused window still ends in handedOver, as on the bus.
        running_->ask(request);
        claim = Claim::handedOver;
    }
    QMetaObject::invokeMethod(
        this, [this, claim] { emit claimed(claim); }, Qt::QueuedConnection);
}

bool FakeSingleInstance::ask(const Request &request)
{
    // An empty window means show, so it skips the name check.
    if (!request.window.isEmpty() && !windowNames_.contains(request.window))
        return false;
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            if (request.window.isEmpty())
                emit showYourselfAsked(request.activationToken);
            else
                emit openAsked(request.window, request.activationToken);
        },
        Qt::QueuedConnection);
    return true;
}

void FakeSingleInstance::handOverCallback(const QString &address)
{
    handedOverCallbacks_.append(address);
    if (running_)
        running_->deliverCallback(address);
}

void FakeSingleInstance::deliverCallback(const QString &address)
{
    QMetaObject::invokeMethod(
        this, [this, address] { emit callbackArrived(address); }, Qt::QueuedConnection);
}

} // namespace ravlo
