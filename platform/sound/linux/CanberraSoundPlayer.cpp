#include "CanberraSoundPlayer.h"

#include <QDir>
#include <QFileInfo>

#include <canberra.h>

#include <algorithm>
#include <cmath>

namespace ravlo {

CanberraSoundPlayer::CanberraSoundPlayer(QString folder, QObject *parent)
    : SoundPlayer(parent), folder_(std::move(folder))
{}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (context_)
        ca_context_destroy(context_);
}

std::optional<double> CanberraSoundPlayer::decibels(double volume)
{
    const double clamped = std::clamp(volume, 0.0, 1.0);
    if (clamped <= 0)
        return std::nullopt;
    return 20 * std::log10(clamped);
}

QString CanberraSoundPlayer::openContext()
{
    if (context_)
        return {};
    ca_context *context = nullptr;
    if (const int error = ca_context_create(&context); error != CA_SUCCESS)
        return QStringLiteral("cannot open the sound context (%1)").arg(QString::fromUtf8(ca_strerror(error)));
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "RAVLO", CA_PROP_APPLICATION_ID, "ravlo", nullptr);
    context_ = context;
    return {};
}

QString CanberraSoundPlayer::play(const QString &name, double volume)
{
    if (!names().contains(name))
        return QStringLiteral("unknown sound \"%1\"").arg(name);
    const QString file = QDir(folder_).filePath(name + QStringLiteral(".wav"));
    if (!QFileInfo::exists(file))
        return QStringLiteral("the sound file %1 is missing").arg(file);
    const std::optional<double> dB = decibels(volume);
    if (!dB)
        return {};
    if (QString problem = openContext(); !problem.isEmpty())
        return problem;
    const QByteArray path = QFile::encodeName(file);
    const QByteArray level = QByteArray::number(*dB, 'f', 2);
    const QByteArray id = name.toUtf8();
    const int error = ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, path.constData(), CA_PROP_EVENT_ID,
                                      id.constData(), CA_PROP_CANBERRA_VOLUME, level.constData(),
                                      CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    if (error != CA_SUCCESS)
        return QStringLiteral("cannot play %1 (%2)").arg(name, QString::fromUtf8(ca_strerror(error)));
    return {};
}

} // namespace ravlo
