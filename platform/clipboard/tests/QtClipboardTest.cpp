// The X11 clipboard backend against a real X server (Xvfb under scripts/test), with another
// program (ClipboardPeer.cpp) copying and pasting.

#include "ClipboardContract.h"

#include "clipboard/linux/QtClipboard.h"
#include "testing/RequireService.h"

#include "testing/WaitUntil.h"
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

namespace ravlo {
namespace {

class Peer {
public:
    Peer()
    {
        process_.start(QStringLiteral(RAVLO_CLIPBOARD_PEER), {});
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
    }
    ~Peer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }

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
        waitUntil([&] {
            for (const QString &line : lines_)
                if (line.startsWith(answer))
                    found = line.mid(answer.size());
            return found.has_value();
        });
        return found;
    }
    std::optional<QString> ask(const QByteArray &command, const QString &answer)
    {
        if (!send(command))
            return std::nullopt;
        return expect(answer);
    }

private:
    QProcess process_;
    QStringList lines_;
};

TEST(QtClipboardTest, KeepsTheClipboardContract)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    static int argc = 1;
    static char name[] = "clipboard_x11_tests";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);

    QtClipboard clipboard;
    Peer peer;
    // The peer's commands name the selection they act on.
    auto underTest = [&](Clipboard &selection, const QByteArray &name) {
        return testing::ClipboardUnderTest{
            selection,
            [&peer, name](const ClipboardContents &contents) {
                QJsonObject formats;
                for (const ClipboardFormat &format : contents)
                    formats.insert(format.mimeType, QString::fromLatin1(format.data.toBase64()));
                return peer
                    .ask(name + " copy " + QJsonDocument(formats).toJson(QJsonDocument::Compact),
                         QStringLiteral("copied"))
                    .has_value();
            },
            [&peer, name] { return peer.send(name + " paste"); },
            [&peer]() -> std::optional<QString> {
                const std::optional<QString> json = peer.expect(QStringLiteral("pasted "));
                if (!json)
                    return std::nullopt;
                return QJsonDocument::fromJson("[" + json->toUtf8() + "]").array().at(0).toString();
            },
            [](const std::function<bool()> &done) { return waitUntil(done); },
        };
    };
    testing::checkClipboardContract(underTest(clipboard, "clipboard"));
    SCOPED_TRACE("the primary selection");
    testing::checkClipboardContract(underTest(*clipboard.primarySelection(), "primary"));
    testing::checkSelectionsAreSeparate(clipboard);
}

} // namespace
} // namespace ravlo
