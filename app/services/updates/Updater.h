#pragma once

#include "UpdateCheck.h"
#include "UpdateSettings.h"

#include "base/Edition.h"
#include "base/UpdateChecks.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace ravlo {

class Clock;
class Launcher;
class Preferences;
class Timer;

namespace updates {

// The application's updater: it looks at the signed update feed at the launch and then once a day
// while automatic checks are on (the preference PreferenceKey::automaticUpdateChecks, on by
// default), and when the user asks (checkForUpdates()). A newer release is offered in an alert
// with a button that opens its download page; RAVLO downloads and runs nothing, as updates are
// installed by the package manager. It also gives the version the rest of the application shows.
// The views below the services reach it as UpdateChecks.
//
// A check needs the build's feed address (or the enterprise one, below), the build's public
// key and a version number: without one of them nothing is fetched, and a check the user asked
// for says why. A check runs on the updater's own worker thread (UpdateCheck::run), one at a
// time; its end is delivered on the GUI thread as checked(). Every check that offers nothing
// writes why in Log::app.
//
// The enterprise edition may take its updates from a feed of its own (useEnterpriseFeed()); in
// any other edition the build's feed is always used. The enterprise address is guarded by a lock,
// so useEnterpriseFeed() and feedURL() may be called from any thread; everything else belongs to
// the GUI thread.
class Updater : public QObject, public UpdateChecks {
    Q_OBJECT
public:
    struct Parts {
        Clock &clock;             // the daily check's timer
        Preferences &preferences; // holds PreferenceKey::automaticUpdateChecks
        Launcher &launcher;       // opens a release's download page; must outlive the updater
        UpdateSettings settings;
        Edition::Kind edition;
        QString currentVersion;
    };

    static constexpr std::chrono::hours kCheckInterval{24};

    explicit Updater(Parts parts, QObject *parent = nullptr);
    // Closes the alert and waits for a check in flight (at most its two requests' time limits).
    ~Updater() override;

    // Makes the process's updater and starts it; shared() gives it from then on, until it is
    // destroyed. The launch makes it once, with the application's clock, preferences and
    // launcher, the build's settings and edition, and currentVersion().
    static std::unique_ptr<Updater> makeShared(Parts parts);
    // The process's updater; null before makeShared() and after its end.
    static Updater *shared();

    // The version the application shows: the information list's "CFBundleShortVersionString"
    // when it is text, else "dev" (a build without a version, which is offered no update).
    static QString currentVersion();
    static QString versionFrom(const QJsonObject &info);

    // The version this updater compares releases with (Parts::currentVersion).
    QString version() const override { return parts_.currentVersion; }

    // The launch's check, when automatic checks are on, and the daily timer. Once; later calls do
    // nothing.
    void start();

    bool automaticallyChecks() const override;
    // Stores the preference; turning it on starts the daily timer (the first check a day later),
    // turning it off stops it.
    void setAutomaticallyChecks(bool on) override;

    // The user's check: its result is shown in the alert (the one already up is replaced), also
    // when the check cannot run; a check already in flight is shown when it ends.
    void checkForUpdates() override;

    // In the enterprise edition, stores the feed address that replaces the build's, or clears it
    // with none; does nothing in any other edition. The next check uses it.
    void useEnterpriseFeed(std::optional<QUrl> url);
    // The enterprise address when one is stored (enterprise edition only), else the build's.
    QUrl feedURL() const;

    bool isChecking() const { return checking_; }
    // The alert on screen, if any.
    QMessageBox *alert() const { return alert_; }

signals:
    // A check has ended (automatic or asked for), with what it found.
    void checked(const ravlo::updates::UpdateCheck &check);

private:
    void checkInBackground();
    void begin();
    void finish(const UpdateCheck &check);
    // Why no check can run now; empty when one can.
    QString whyNoCheck() const;
    void showAlert(const UpdateCheck &check);

    Parts parts_;
    Timer *daily_ = nullptr;
    bool started_ = false;
    bool checking_ = false;
    bool userWaiting_ = false; // the running check's result goes to the alert
    QString lastLoggedObstacle_;
    QPointer<QMessageBox> alert_;

    mutable QMutex feedLock_;
    std::optional<QUrl> enterpriseFeed_; // guarded by feedLock_

    QThreadPool pool_; // last: destroyed first, after the destructor has waited for it
};

} // namespace updates
} // namespace ravlo
