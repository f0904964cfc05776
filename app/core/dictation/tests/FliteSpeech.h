#pragma once

// Speech made by flite at test time (RAVLO_FLITE names the program), for the live drivers'
// tests and benchmark on the real transcriber.

#include "SoundFiles.h"

#include <QProcess>
#include <QString>

#include <stdexcept>

namespace ravlo::testing {

// `text` spoken by flite's 16 kHz voice, as written to `path`.
inline Sound flite(const QString &text, const QString &path)
{
    QProcess flite;
    flite.start(QStringLiteral(RAVLO_FLITE), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                                              text, QStringLiteral("-o"), path});
    if (!flite.waitForFinished(60000) || flite.exitCode() != 0)
        throw std::runtime_error("flite failed: " + flite.readAllStandardError().toStdString());
    return readMono(path);
}

} // namespace ravlo::testing
