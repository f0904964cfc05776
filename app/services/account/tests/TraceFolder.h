#pragma once

// The sign-in trace of a test: the data and preference folders in a temporary folder of the
// test's own, the switch set as the test asks, and Trace's decisions made again at the next use;
// everything as it was afterwards.

#include "services/account/Trace.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace ravlo::account::testing {

// Sets environment variables while it lives, restoring their earlier values.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

    // `value` none: unset.
    void set(const char *name, std::optional<QByteArray> value)
    {
        saved_.emplace_back(QByteArray(name),
                            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

class TraceFolder {
public:
    // `switchValue`: RAVLO_TRACE_SIGNIN, none for unset.
    explicit TraceFolder(std::optional<QByteArray> switchValue = QByteArray("1"))
    {
        EXPECT_TRUE(folder_.isValid());
        environment_.set("XDG_DATA_HOME", (folder_.path() + QStringLiteral("/data")).toUtf8());
        environment_.set("XDG_CONFIG_HOME", (folder_.path() + QStringLiteral("/config")).toUtf8());
        environment_.set("RAVLO_TRACE_SIGNIN", std::move(switchValue));
        Trace::resetForTesting();
    }
    ~TraceFolder() { Trace::resetForTesting(); }
    TraceFolder(const TraceFolder &) = delete;
    TraceFolder &operator=(const TraceFolder &) = delete;

    QString root() const { return folder_.path(); }
    QString logsFolder() const { return folder_.path() + QStringLiteral("/data/Corvanel/logs"); }
    QString file() const { return logsFolder() + QStringLiteral("/signin.log"); }
    QString preferencesFile() const { return folder_.path() + QStringLiteral("/config/Corvanel/preferences.json"); }

    // What the trace file holds now (empty when there is none).
    QByteArray contents() const
    {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // The texts of its stamped lines, without their stamps.
    QStringList texts() const
    {
        QStringList lines;
        for (const QByteArray &line : contents().split('\n')) {
            if (line.size() > 26 && line.mid(24, 2) == "  ")
                lines.append(QString::fromUtf8(line.mid(26)));
        }
        return lines;
    }

private:
    QTemporaryDir folder_;
    ScopedEnvironment environment_;
};

} // namespace ravlo::account::testing
