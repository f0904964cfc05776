#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace ravlo {

// One running copy of the application per desktop session. The first copy to claim owns the
// session bus name "ai.corvanel.app"; a later copy finds it taken, hands its request over to the
// running copy and should then end (ending it is the caller's part):
//
//     instance->claim(window);              // window: "" or the name given by --open=<name>
//     connect(instance, &SingleInstance::claimed, ... handedOver: end this process ...);
//     connect(instance, &SingleInstance::showYourselfAsked, ... show the home window ...);
//     connect(instance, &SingleInstance::openAsked, ... open the window by its name ...);
//
// The running copy hears every later copy's request as showYourselfAsked() or openAsked(), with
// that copy's activation token, so that the window it shows may take the focus the desktop gave
// the new launch. openAsked() comes only for one of the known window names given to the layer;
// a request to open any other name is refused and changes nothing. A copy started by the desktop
// for an address of the application's scheme (the browser sign-in's callback) does not claim: it
// hands the address over with handOverCallback() and ends, and the running copy hears it as
// callbackArrived(). Without a session bus the claim succeeds (there is nobody to ask), and the
// log says so. GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        owned,      // this process is the running copy
        handedOver, // another copy runs and has been given the request: this process should end
    };
    Q_ENUM(Claim)

    using QObject::QObject;

    // Claims the instance, once per object. When another copy runs, it is asked to show itself
    // (`window` empty) or to open the window `window`, with this process's activationToken().
    // The answer comes as claimed(), never from inside this call.
    virtual void claim(const QString &window) = 0;

signals:
    void claimed(ravlo::SingleInstance::Claim claim);
    // Another copy of the application was started and asks this one to come to the front.
    void showYourselfAsked(const QString &activationToken);
    // Another copy was started to open the window `window` (one of the known names).
    void openAsked(const QString &window, const QString &activationToken);
    // Another copy was started with `address` (a callback address of the application's scheme;
    // what it carries is the hearer's to check).
    void callbackArrived(const QString &address);
};

// The token with which the desktop started this process, for the window that takes the focus:
// XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID, else empty.
QString activationToken();

// Hands `address` to the running copy (its callbackArrived()), from a copy that will not claim
// the instance. Blocks until the running copy has taken it, at most a few seconds. Nobody to
// take it (no session bus, no running copy, a fake backend, no answer in time): the address is
// dropped. Logs and prints nothing, whatever happens, since it runs before the process has set
// up its log. Needs a QCoreApplication.
void handOverCallback(const QString &address);

// The instance layer of this process: the session bus, or the scripted fake when
// RAVLO_INSTANCE_BACKEND=fake (which finds no other copy). `windowNames` are the names
// openAsked() may carry.
std::unique_ptr<SingleInstance> createSingleInstance(QStringList windowNames, QObject *parent = nullptr);

} // namespace ravlo
