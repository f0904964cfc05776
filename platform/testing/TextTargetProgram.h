#pragma once

// The text target (target/TextTarget.cpp) as a child process of a test or benchmark: started
// on the X display with its accessibility on, driven through its standard input, read through
// its standard output. Waits are bounded and end on the program's answers.
//
// Fields are named as the program names them: "line", "plain", "secret" and "fixed".
// Positions are UTF-16 positions.

#include "testing/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <optional>

namespace ravlo::testing {

class TextTargetProgram {
public:
    // How long an answer of the program is waited for: generous, for a machine busy with other
    // work, and ended at once when the program ends.
    static constexpr std::chrono::seconds kAnswerTimeout{60};

    // Starts `executable` (the path of ravlo-text-target); its window is titled `title`, or
    // the program's own title when empty.
    explicit TextTargetProgram(const QString &executable, const QString &title = {})
    {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
        process_.start(executable,
                       title.isEmpty() ? QStringList() : QStringList{QStringLiteral("--window-title"), title});
    }
    ~TextTargetProgram()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("quit\n");
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
    TextTargetProgram(const TextTargetProgram &) = delete;
    TextTargetProgram &operator=(const TextTargetProgram &) = delete;

    // Whether the window came up and is the active one.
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
    // Replaces the field's text; the caret goes to its end.
    bool set(const QString &field, const QString &text)
    {
        return ask(QStringLiteral("set %1 %2").arg(field, quoted(text)), QStringLiteral("set ")).has_value();
    }
    // Selects the field's positions from `start` to `end` (equal: puts the caret there).
    bool select(const QString &field, int start, int end)
    {
        return ask(QStringLiteral("select %1 %2 %3").arg(field).arg(start).arg(end), QStringLiteral("selected "))
            .has_value();
    }
    // Every field's text under its name and its caret under "<name>Caret"; the focused
    // field's name under "focus". Empty when the program does not answer.
    QJsonObject dump()
    {
        const std::optional<QString> line = ask(QStringLiteral("dump"), QStringLiteral("{"));
        return line ? QJsonDocument::fromJson(line->toUtf8()).object() : QJsonObject();
    }
    // Waits for the program to report that `field` now holds `text`; reports from before the
    // last command or forgetOutput() do not count.
    bool waitForText(const QString &field, const QString &text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const QString line = QStringLiteral("changed %1 %2").arg(field, quoted(text));
        return waitUntil([&] { return lines_.contains(line); }, timeout);
    }
    void forgetOutput() { lines_.clear(); }

private:
    static QString quoted(const QString &text)
    {
        // A JSON array of one string, without its brackets: the string as JSON.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }

    std::optional<QString> expect(const QString &prefix)
    {
        std::optional<QString> found;
        waitUntil(
            [&] {
                for (const QString &line : lines_)
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                return process_.state() == QProcess::NotRunning;
            },
            kAnswerTimeout);
        return found;
    }

    QProcess process_;
    QStringList lines_;
};

} // namespace ravlo::testing
