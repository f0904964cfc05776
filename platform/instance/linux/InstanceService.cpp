/*
 * Relays bus calls as signals; a slot that returns without an error reply has QtDBus send the
 * caller an empty success reply.
 */
#include "InstanceService.h"

#include <QDBusError>

#include <utility>

namespace ravlo {

InstanceService::InstanceService(QStringList windowNames, QObject *parent)
    : QObject(parent), windowNames_(std::move(windowNames))
{}

void InstanceService::ShowYourself(const QString &activationToken)
{
    emit showYourselfAsked(activationToken);
}

void InstanceService::Open(const QString &window, const QString &activationToken)
{
    // The match is exact and case-sensitive. sendErrorReply() needs the context of a bus call.
    if (!windowNames_.contains(window)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("RAVLO has no window named \"%1\"").arg(window));
        return;
    }
    emit openAsked(window, activationToken);
}

void InstanceService::HandleCallback(const QString &address)
{
    emit callbackArrived(address);
}

} // namespace ravlo
