#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the application's libFuzzer targets share: the input as bytes, a private scratch
// folder for parsers that read files, silent logs, and a check that stops the run with a
// message when a property of the parser does not hold (libFuzzer then keeps the input).
namespace ravlo::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The parsers log every bad input they refuse; at tens of thousands of inputs a second that
// would be all the run prints.
inline void silenceLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// One folder for the whole run, in /dev/shm when there is one (files written for every input
// then never reach a disk), removed when the run ends normally.
inline const QString &scratchFolder()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/ravlo-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/ravlo-fuzz-XXXXXX"));
    static const QString path = [] {
        if (!folder.isValid()) {
            std::fprintf(stderr, "fuzz: no scratch folder: %s\n", qPrintable(folder.errorString()));
            std::abort();
        }
        return folder.path();
    }();
    return path;
}

inline void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// Stops the run when `holds` is false: the parser broke one of its own promises.
inline void check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz: property failed: %s\n", what);
        std::abort();
    }
}

} // namespace ravlo::fuzz
