#pragma once

// Another program on the X display for the tests: the clipboard peer (ClipboardPeer.cpp), run
// as a process of its own, which copies, pastes and takes the focus when told.

#include "testing/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace ravlo::testing {

class ClipboardPeerProcess {
public:
    // The longest an answer is waited for: only a hung peer reaches it.
    static constexpr std::chrono::seconds kPatience{30};

    // Starts the peer at `executable`.
    explicit ClipboardPeerProcess(const QString &executable)
    {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
        process_.start(executable, {});
    }
    ~ClipboardPeerProcess()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }
    ClipboardPeerProcess(const ClipboardPeerProcess &) = delete;
    ClipboardPeerProcess &operator=(const ClipboardPeerProcess &) = delete;

    // Sends `command` without waiting for anything.
    bool send(const QByteArray &command)
    {
        lines_.clear();
        return process_.write(command + '\n') == command.size() + 1;
    }
    // The rest of the first line from now on that starts with `answer`; runs the event loop
    // until it comes (none: it did not).
    std::optional<QString> expect(const QString &answer)
    {
        std::optional<QString> found;
        waitUntil(
            [&] {
                for (const QString &line : lines_)
                    if (line.startsWith(answer))
                        found = line.mid(answer.size());
                return found.has_value();
            },
            kPatience);
        return found;
    }
    std::optional<QString> ask(const QByteArray &command, const QString &answer)
    {
        if (!send(command))
            return std::nullopt;
        return expect(answer);
    }

    // The text the peer got from the owner of `selection` ("clipboard" or "primary"); empty
    // when it got none, no value when the peer did not answer.
    std::optional<QString> pastedText(const QByteArray &selection = "clipboard")
    {
        if (!send(selection + " paste"))
            return std::nullopt;
        return pastedAnswer();
    }
    // The text of the answer to a paste sent before.
    std::optional<QString> pastedAnswer()
    {
        const std::optional<QString> json = expect(QStringLiteral("pasted "));
        if (!json)
            return std::nullopt;
        return QJsonDocument::fromJson("[" + json->toUtf8() + "]").array().at(0).toString();
    }
    // Shows a window of the peer's and waits until it has the input focus.
    bool takeFocus() { return ask("focus", QStringLiteral("focused")).has_value(); }

private:
    QProcess process_;
    QStringList lines_;
};

} // namespace ravlo::testing
