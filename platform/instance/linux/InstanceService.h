#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace ravlo {

// The object the running copy exports at /ai/corvanel/app, interface "ai.corvanel.app":
//
//     ShowYourself(s activation_token)
//     Open(s window, s activation_token)      window: one of the known names, else an
//                                             org.freedesktop.DBus.Error.InvalidArgs reply
//     HandleCallback(s address)               a callback address a later copy was started with
//
// Each accepted call becomes the Qt signal of the same meaning. Whoever can call it is on this
// user's session bus, which only this user's processes can join: the bus itself is the check,
// and no further secret is exchanged.
class InstanceService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.corvanel.app")
public:
    static constexpr const char *kName = "ai.corvanel.app";
    static constexpr const char *kPath = "/ai/corvanel/app";
    static constexpr const char *kInterface = "ai.corvanel.app";

    InstanceService(QStringList windowNames, QObject *parent);

public slots:
    // Called by QtDBus for the bus's calls, by these names.
    void ShowYourself(const QString &activationToken);
    void Open(const QString &window, const QString &activationToken);
    void HandleCallback(const QString &address);

signals:
    void showYourselfAsked(const QString &activationToken);
    void openAsked(const QString &window, const QString &activationToken);
    void callbackArrived(const QString &address);

private:
    QStringList windowNames_;
};

} // namespace ravlo
