// Another program on the X display, for the clipboard tests: it copies and pastes when told
// on its standard input, one command per line, and answers on its standard output. Each command
// names the selection it acts on, "clipboard" or "primary":
//
//     <selection> copy <json object>   takes the selection with these formats
//                                      ({"type": "base64 data"}); answers "copied"
//     <selection> paste                asks the selection's owner for its text; answers
//                                      "pasted <json string>"
//     focus                            shows a window of its own and answers "focused" once
//                                      the window has the input focus

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSocketNotifier>
#include <QWindow>

#include <unistd.h>

#include <cstdio>

namespace {

void answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void command(QByteArray line, QWindow &window)
{
    if (line == "focus") {
        // activeChanged (connected in main) answers once the window has the focus.
        if (window.isActive())
            answer("focused");
        window.show();
        window.requestActivate();
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    QClipboard::Mode mode = QClipboard::Clipboard;
    if (line.startsWith("primary ")) {
        mode = QClipboard::Selection;
        line.remove(0, qstrlen("primary "));
    } else if (line.startsWith("clipboard ")) {
        line.remove(0, qstrlen("clipboard "));
    } else {
        return;
    }
    if (line.startsWith("copy ")) {
        const QJsonObject formats = QJsonDocument::fromJson(line.mid(5)).object();
        auto *data = new QMimeData;
        for (auto format = formats.begin(); format != formats.end(); ++format)
            data->setData(format.key(), QByteArray::fromBase64(format.value().toString().toLatin1()));
        clipboard->setMimeData(data, mode);
        answer("copied");
    } else if (line == "paste") {
        const QByteArray text = QJsonDocument(QJsonArray{clipboard->text(mode)}).toJson(QJsonDocument::Compact);
        answer("pasted " + text.mid(1, text.size() - 2));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The X clipboard, whatever platform the test runner chose for the tests themselves.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QWindow window;
    window.setTitle(QStringLiteral("Clipboard peer"));
    window.resize(200, 100);
    QObject::connect(&window, &QWindow::activeChanged, &window, [&window] {
        if (window.isActive())
            answer("focused");
    });
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QGuiApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            command(pending.left(end), window);
            pending.remove(0, end + 1);
        }
    });
    answer("ready");
    return app.exec();
}
