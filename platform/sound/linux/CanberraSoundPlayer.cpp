#include "CanberraSoundPlayer.h"

#include <QDir>
#include <QFileInfo>

#include <canberra.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace ravlo {

CanberraSoundPlayer::CanberraSoundPlayer(QString folder, QObject *parent)
    : SoundPlayer(parent), folder_(std::move(folder))
{}

namespace {

// Every sound is played under this id, so that the ones still playing can be stopped.
constexpr uint32_t kPlayId = 1;
// How long the destructor waits for stopped sounds to let go of the output.
constexpr int kStopWaitMs = 2000;

} // namespace

// A context destroyed while a sound plays can let the output driver's thread run on in a
// library that the destruction unloads, which crashes the process as it quits. So the sounds
// are stopped first, and the context is destroyed once none plays (or after kStopWaitMs).
CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (!context_)
        return;
    ca_context_cancel(context_, kPlayId);
    QElapsedTimer waited;
    waited.start();
    int playing = 0;
    while (ca_context_playing(context_, kPlayId, &playing) == CA_SUCCESS && playing && !waited.hasExpired(kStopWaitMs))
        QThread::msleep(10);
    ca_context_destroy(context_);
}

std::optional<double> CanberraSoundPlayer::decibels(double volume)
{
    const double clamped = std::clamp(volume, 0.0, 1.0);
    if (clamped <= 0)
        return std::nullopt;
    return 20 * std::log10(clamped);
}

Outcome<> CanberraSoundPlayer::openContext()
{
    if (context_)
        return {};
    ca_context *context = nullptr;
    if (const int error = ca_context_create(&context); error != CA_SUCCESS)
        return Problem{QStringLiteral("cannot open the sound context (%1)").arg(QString::fromUtf8(ca_strerror(error)))};
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "RAVLO", CA_PROP_APPLICATION_ID, "ravlo", nullptr);
    context_ = context;
    return {};
}

Outcome<> CanberraSoundPlayer::play(const QString &name, double volume)
{
    if (!names().contains(name))
        return Problem{QStringLiteral("unknown sound \"%1\"").arg(name)};
    const QString file = QDir(folder_).filePath(name + QStringLiteral(".wav"));
    if (!QFileInfo::exists(file))
        return Problem{QStringLiteral("the sound file %1 is missing").arg(file)};
    const std::optional<double> dB = decibels(volume);
    if (!dB)
        return {};
    if (Outcome<> opened = openContext(); !opened)
        return opened;
    const QByteArray path = QFile::encodeName(file);
    const QByteArray level = QByteArray::number(*dB, 'f', 2);
    const QByteArray id = name.toUtf8();
    const int error = ca_context_play(context_, kPlayId, CA_PROP_MEDIA_FILENAME, path.constData(), CA_PROP_EVENT_ID,
                                      id.constData(), CA_PROP_CANBERRA_VOLUME, level.constData(),
                                      CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    if (error != CA_SUCCESS)
        return Problem{QStringLiteral("cannot play %1 (%2)").arg(name, QString::fromUtf8(ca_strerror(error)))};
    return {};
}

} // namespace ravlo
