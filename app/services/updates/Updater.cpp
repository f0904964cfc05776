/*
 * Decides when an update check runs and who hears of its result. The launch, the daily timer and
 * the user's request all pass whyNoCheck() before begin(), which runs UpdateCheck::run on the
 * pool's thread; finish() then logs the result, shows the alert where due and emits checked(). The
 * checking_ flag keeps a second check from starting, and userWaiting_ carries the user's request
 * to whichever check ends next.
 */
#include "Updater.h"

#include "UpdateAlert.h"
#include "Version.h"

#include "base/BundleInfo.h"
#include "base/Log.h"
#include "base/Preferences.h"

#include "clock/Clock.h"
#include "tasks/Tasks.h"

#include <QMessageBox>
#include <QMutexLocker>

namespace ravlo::updates {
namespace {

Updater *sharedUpdater = nullptr;

} // namespace

Updater::Updater(Parts parts, QObject *parent)
    : QObject(parent), parts_(std::move(parts)), daily_(parts_.clock.createTimer(this))
{
    pool_.setMaxThreadCount(1);
    connect(daily_, &Timer::timeout, this, &Updater::checkInBackground);
}

Updater::~Updater()
{
    // An updater made without makeShared() must not clear the pointer to the shared one.
    if (sharedUpdater == this)
        sharedUpdater = nullptr;
    delete alert_;
    pool_.waitForDone();
}

std::unique_ptr<Updater> Updater::makeShared(Parts parts)
{
    auto updater = std::make_unique<Updater>(std::move(parts));
    sharedUpdater = updater.get();
    updater->start();
    return updater;
}

Updater *Updater::shared()
{
    return sharedUpdater;
}

QString Updater::currentVersion()
{
    return versionFrom(BundleInfo::info());
}

QString Updater::versionFrom(const QJsonObject &info)
{
    const QJsonValue version = info.value(QStringLiteral("CFBundleShortVersionString"));
    return version.isString() ? version.toString() : QStringLiteral("dev");
}

void Updater::start()
{
    if (started_)
        return;
    started_ = true;
    if (!automaticallyChecks()) {
        qCInfo(Log::app) << "updates: automatic checks are off";
        return;
    }
    // The timer starts even if an obstacle ended this first check: in the enterprise edition a
    // feed address stored later can remove it, and the next daily check then goes ahead.
    checkInBackground();
    daily_->start(kCheckInterval);
}

bool Updater::automaticallyChecks() const
{
    return parts_.preferences.boolValue(PreferenceKey::automaticUpdateChecks, true);
}

void Updater::setAutomaticallyChecks(bool on)
{
    parts_.preferences.setValue(PreferenceKey::automaticUpdateChecks, on);
    // A timer already running is left alone, as starting it again would put off the next check by
    // a full day.
    if (on && !daily_->isActive())
        daily_->start(kCheckInterval);
    else if (!on)
        daily_->stop();
}

void Updater::checkForUpdates()
{
    if (const QString obstacle = whyNoCheck(); !obstacle.isEmpty()) {
        qCWarning(Log::app).noquote() << "updates: nothing offered:" << obstacle;
        // The verdict keeps its default, failed, so the alert says that the check could not be
        // made and gives the obstacle.
        UpdateCheck check;
        check.currentVersion = version();
        check.reason = obstacle;
        showAlert(check);
        return;
    }
    // Set before looking at checking_: a background check already in flight then answers the user
    // when it ends, with no second fetch.
    userWaiting_ = true;
    if (!checking_)
        begin();
}

void Updater::useEnterpriseFeed(std::optional<QUrl> url)
{
    if (parts_.edition != Edition::Kind::Enterprise)
        return;
    const QMutexLocker locker(&feedLock_);
    enterpriseFeed_ = std::move(url);
}

QUrl Updater::feedURL() const
{
    if (parts_.edition == Edition::Kind::Enterprise) {
        const QMutexLocker locker(&feedLock_);
        if (enterpriseFeed_)
            return *enterpriseFeed_;
    }
    return parts_.settings.feedURL;
}

// The launch's and the daily check: what stands in the way is logged once (until it changes),
// and a check in flight is not doubled.
void Updater::checkInBackground()
{
    const QString obstacle = whyNoCheck();
    if (!obstacle.isEmpty()) {
        // An obstacle that stays the same from day to day is logged once; a check that can run
        // clears the memory, so the same obstacle is logged again if it returns.
        if (obstacle != lastLoggedObstacle_)
            qCInfo(Log::app).noquote() << "updates: nothing offered:" << obstacle;
        lastLoggedObstacle_ = obstacle;
        return;
    }
    lastLoggedObstacle_.clear();
    if (!checking_)
        begin();
}

QString Updater::whyNoCheck() const
{
    // The first obstacle found is the one reported, so a build with neither version nor feed names
    // its version.
    if (!Version::parse(version()))
        return QStringLiteral("this build's version \"%1\" is not a version number").arg(version());
    if (feedURL().isEmpty())
        return QStringLiteral("this build names no update feed");
    if (!parts_.settings.keyProblem.isEmpty())
        return QStringLiteral("this build's key for the update feed is unusable: %1").arg(parts_.settings.keyProblem);
    if (parts_.settings.publicKey.isEmpty())
        return QStringLiteral("this build names no key for the update feed");
    return QString();
}

void Updater::begin()
{
    checking_ = true;
    // The worker gets copies and touches no member, so a feed address stored during the check
    // takes effect with the next one.
    const QUrl feed = feedURL();
    const QByteArray key = parts_.settings.publicKey;
    const QString current = version();
    continueOn(QtConcurrent::run(&pool_, [feed, key, current] { return UpdateCheck::run(feed, key, current); }), this,
               [this](const UpdateCheck &check) { finish(check); });
}

void Updater::finish(const UpdateCheck &check)
{
    checking_ = false;
    // Reading and clearing go together, so that the next daily check does not raise an alert on
    // the strength of an old request.
    const bool userAsked = std::exchange(userWaiting_, false);
    switch (check.verdict) {
    case UpdateCheck::Verdict::available:
        qCInfo(Log::app).noquote() << "updates:" << check.feed.version
                                   << "is available (this build:" << check.currentVersion + u')';
        showAlert(check);
        break;
    case UpdateCheck::Verdict::upToDate:
        qCInfo(Log::app).noquote() << "updates: nothing offered:" << check.reason;
        break;
    case UpdateCheck::Verdict::failed:
        qCWarning(Log::app).noquote() << "updates: nothing offered:" << check.reason;
        break;
    }
    // An available release was already shown above, whoever asked; the other verdicts reach the
    // screen only when the user is waiting.
    if (userAsked && check.verdict != UpdateCheck::Verdict::available)
        showAlert(check);
    emit checked(check);
}

void Updater::showAlert(const UpdateCheck &check)
{
    // Closes an alert still on screen before the new one; when the user has closed it and it has
    // deleted itself, the QPointer is null and the delete does nothing.
    delete alert_;
    alert_ = UpdateAlert::show(check, Edition::productNameFor(parts_.edition, Edition::isSmall()), parts_.launcher);
}

} // namespace ravlo::updates
