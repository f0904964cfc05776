#pragma once

#include <QString>

namespace ravlo {

// What the views may ask of the application's updater: its daily check's switch, a check the user
// asks for, and the version it compares releases with. The updater (updates::Updater) implements
// it; views in libraries below the services get it passed in, as they may not include the
// updater itself.
//
// checkForUpdates() shows its outcome itself, errors included: the caller shows nothing. GUI
// thread only; the implementer must outlive every view given it.
class UpdateChecks {
public:
    virtual ~UpdateChecks() = default;

    // Whether the updater looks for a newer release once a day; read afresh at each call.
    virtual bool automaticallyChecks() const = 0;
    // Turns the daily check on or off; the updater keeps the choice.
    virtual void setAutomaticallyChecks(bool on) = 0;

    // The user's check, its result shown by the updater.
    virtual void checkForUpdates() = 0;

    // The version the application shows and the updater compares releases with ("dev" for a build
    // without one).
    virtual QString version() const = 0;
};

} // namespace ravlo
