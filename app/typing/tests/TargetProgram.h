#pragma once
#include "testing/WaitUntil.h"

// The typing target (TypingTarget.cpp) as a child process of a test or benchmark: started on
// the X display with its accessibility on, driven through its standard input, read through
// its standard output. Waits are bounded and driven by the program's output.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace ravlo::testing {

// Runs the event loop until `done` holds or `timeout` passes; wakes every 10 ms to look
// again, for conditions that no event announces (another program's state on the bus).
class TargetProgram {
public:
    explicit TargetProgram(const QString &executable)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
        process_.start(executable, {});
    }
    ~TargetProgram()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("quit\n");
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }

    bool ready() { return expect(QStringLiteral("ready")).has_value(); }
    qint64 pid() const { return process_.processId(); }

    // Sends `command` and returns the first line from now on that starts with `answer`.
    std::optional<QString> ask(const QString &command, const QString &answer)
    {
        lines_.clear();
        process_.write((command + QLatin1Char('\n')).toUtf8());
        return expect(answer);
    }
    bool focus(const QString &field)
    {
        return ask(QStringLiteral("focus ") + field, QStringLiteral("focused")).has_value();
    }
    // Replaces the field's text and puts the caret at UTF-16 position `caret` (-1: the end).
    bool set(const QString &field, const QString &text, int caret = -1)
    {
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        if (!ask(QStringLiteral("set %1 %2").arg(field, json.mid(1, json.size() - 2)), QStringLiteral("set ")))
            return false;
        return caret < 0 || ask(QStringLiteral("caret %1 %2").arg(field).arg(caret), QStringLiteral("caret "));
    }
    QJsonObject dump()
    {
        const std::optional<QString> line = ask(QStringLiteral("dump"), QStringLiteral("{"));
        return line ? QJsonDocument::fromJson(line->toUtf8()).object() : QJsonObject();
    }
    // Waits for the program to report that `field` now holds `text`.
    bool waitForText(const QString &field, const QString &text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        const QString line = QStringLiteral("changed %1 %2").arg(field, json.mid(1, json.size() - 2));
        return waitUntil([&] { return lines_.contains(line); }, timeout);
    }
    void forgetOutput() { lines_.clear(); }

private:
    std::optional<QString> expect(const QString &prefix)
    {
        std::optional<QString> found;
        waitUntil([&] {
            for (const QString &line : lines_)
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            return process_.state() == QProcess::NotRunning;
        });
        return found;
    }

    QProcess process_;
    QStringList lines_;
};

} // namespace ravlo::testing
