/*
 * Folds the answers of two asynchronous watches into one availability flag and one settled flag.
 * Each watch's change signal and a single-shot timer lead to update(), which recomputes both flags
 * from the watches' current state. Settling happens once, while availability keeps following the
 * watches.
 */
#include "LinuxTrayPresence.h"

#include "StatusNotifierHostWatch.h"
#include "XEmbedTrayWatch.h"

#include "clock/Clock.h"

#include <QGuiApplication>

namespace ravlo {

LinuxTrayPresence::LinuxTrayPresence(Clock &clock, QObject *parent)
    : LinuxTrayPresence(clock, QDBusConnection::sessionBus(), parent)
{}

LinuxTrayPresence::LinuxTrayPresence(Clock &clock, QDBusConnection bus, QObject *parent) : TrayPresence(parent)
{
    if (onXcb()) {
        xembed_ = new XEmbedTrayWatch(this);
        connect(xembed_, &XEmbedTrayWatch::changed, this, [this] { update(); });
    }
    hosts_ = new StatusNotifierHostWatch(std::move(bus), this);
    connect(hosts_, &StatusNotifierHostWatch::changed, this, [this] { update(); });
    settleTimeout_ = clock.createTimer(this);
    settleTimeout_->setSingleShot(true);
    connect(settleTimeout_, &Timer::timeout, this, [this] { update(true); });
    // A watch without a bus or display answers inside its constructor, before the connections
    // above exist, so its state is read here. The timer must already exist, since settling stops
    // it.
    update();
    if (!settled_)
        settleTimeout_->start(kSettleTimeout);
}

LinuxTrayPresence::~LinuxTrayPresence() = default;

bool LinuxTrayPresence::onXcb()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

void LinuxTrayPresence::update(bool timedOut)
{
    const bool available = (xembed_ && xembed_->trayPresent()) || hosts_->hostRegistered();
    // One watch finding a host makes it available at once, but settling needs both answers or the
    // time-out.
    const bool settled = settled_ || timedOut || ((!xembed_ || xembed_->answered()) && hosts_->answered());
    const bool settling = settled && !settled_;
    const bool changed = available != available_;
    // Stored before the signals, so that slots read the new state.
    available_ = available;
    settled_ = settled;
    if (settling)
        settleTimeout_->stop();
    if (changed)
        emit hostAvailableChanged(available);
    if (settling)
        emit settledChanged();
}

} // namespace ravlo
