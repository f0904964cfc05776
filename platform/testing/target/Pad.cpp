// The pad: the program that the build-verification journeys launch, type and dictate into. One
// window with one multi-line text field ("pad"), registered on the accessibility bus, active and
// focused once shown. It talks to the journey through two files named by its environment:
//
//   PAD_LOG       every change of the field's text appends one line to this file (created when
//                 missing): {"t":<seconds since 1970, with fractions>,"text":<the whole text>},
//                 compact JSON followed by "\n", flushed at once. Unset: nothing is logged.
//   PAD_COMMANDS  the file is read every 100 ms from where the last read stopped; every new
//                 complete line that is a JSON object {"replace": <from>, "with": <to>} (two
//                 strings, <from> not empty) replaces the first occurrence of <from> in the
//                 field with <to> as one edit of the field's document (the range selected, the
//                 text inserted, as a user's typing would), the caret after the inserted text.
//                 Other lines, and a <from> that the text does not hold, change nothing. Lines
//                 already in the file when the pad starts are not new and are skipped; a file
//                 that shrinks is read again from its start. Unset: no file is watched.
//
// The window's title is "Pad"; with --web-title it is "RWP:" followed by the field's text
// percent-encoded (UTF-8, every byte but the unreserved ones of RFC 3986 as %XX), updated at
// every change. Unknown arguments are ignored. SIGTERM and SIGINT end the program normally
// (exit status 0).

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int kPollIntervalMs = 100;

// SIGTERM and SIGINT, blocked in every thread from the start of main, are read from a signal
// descriptor that the event loop watches: they quit the event loop, and the program ends
// normally.
sigset_t quitSignals()
{
    sigset_t quitting;
    sigemptyset(&quitting);
    sigaddset(&quitting, SIGTERM);
    sigaddset(&quitting, SIGINT);
    return quitting;
}

void quitOnSignals(QApplication &application, const sigset_t &quitting)
{
    const int descriptor = ::signalfd(-1, &quitting, SFD_CLOEXEC);
    if (descriptor < 0)
        qFatal("the pad cannot watch for SIGTERM: %s", std::strerror(errno));
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application, descriptor] {
        signalfd_siginfo received{};
        (void)!::read(descriptor, &received, sizeof received);
        application.quit();
    });
}

class PadWindow : public QWidget {
public:
    PadWindow(bool webTitle, const QString &logPath, const QString &commandsPath)
        : webTitle_(webTitle), log_(logPath), commands_(commandsPath)
    {
        setupField();
        if (!logPath.isEmpty() && !log_.open(QIODevice::WriteOnly | QIODevice::Append))
            qWarning("the pad cannot write its log %s: %s", qPrintable(logPath), qPrintable(log_.errorString()));
        if (!commandsPath.isEmpty())
            watchCommands();
        showText();
        resize(600, 400);
    }

    QPlainTextEdit *field() const { return field_; }

private:
    void setupField()
    {
        auto *layout = new QVBoxLayout(this);
        field_ = new QPlainTextEdit;
        field_->setAccessibleName(QStringLiteral("pad"));
        layout->addWidget(field_);
        connect(field_, &QPlainTextEdit::textChanged, this, [this] {
            logText();
            showText();
        });
    }

    void logText()
    {
        if (!log_.isOpen())
            return;
        const QJsonObject line{
            {QStringLiteral("text"), field_->toPlainText()},
            {QStringLiteral("t"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
        };
        log_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        log_.flush();
    }

    void showText()
    {
        setWindowTitle(webTitle_ ? QStringLiteral("RWP:") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(field_->toPlainText()))
                                 : QStringLiteral("Pad"));
    }

    void watchCommands()
    {
        // What the file holds already was written before this pad ran.
        offset_ = commands_.exists() ? commands_.size() : 0;
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &PadWindow::readCommands);
        poll->start(kPollIntervalMs);
    }

    void readCommands()
    {
        if (!commands_.open(QIODevice::ReadOnly))
            return;
        if (commands_.size() < offset_) {
            offset_ = 0;
            pending_.clear();
        }
        commands_.seek(offset_);
        const QByteArray read = commands_.readAll();
        commands_.close();
        offset_ += read.size();
        pending_.append(read);
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            command(pending_.left(end));
            pending_.remove(0, end + 1);
        }
    }

    void command(const QByteArray &line)
    {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QJsonValue from = object.value(QLatin1String("replace"));
        const QJsonValue to = object.value(QLatin1String("with"));
        if (!from.isString() || !to.isString() || from.toString().isEmpty())
            return;
        replace(from.toString(), to.toString());
    }

    void replace(const QString &from, const QString &to)
    {
        // Plain-text positions are the document's positions (a block separator counts one).
        const qsizetype start = field_->toPlainText().indexOf(from);
        if (start < 0)
            return;
        QTextCursor cursor(field_->document());
        cursor.setPosition(int(start));
        cursor.setPosition(int(start + from.size()), QTextCursor::KeepAnchor);
        cursor.insertText(to);
        field_->setTextCursor(cursor);
    }

    bool webTitle_;
    QFile log_;
    QFile commands_;
    qint64 offset_ = 0;
    QByteArray pending_;
    QPlainTextEdit *field_ = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    // A window on the X display with its accessibility on, whatever the caller's environment says.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Before any thread starts, so that no thread takes the signals' default action.
    const sigset_t quitting = quitSignals();
    if (::pthread_sigmask(SIG_BLOCK, &quitting, nullptr) != 0)
        qFatal("the pad cannot block SIGTERM");
    QApplication app(argc, argv);
    quitOnSignals(app, quitting);

    QCommandLineParser parser;
    const QCommandLineOption webTitle(QStringLiteral("web-title"),
                                      QStringLiteral("Show the text, percent-encoded, in the window's title."));
    parser.addOption(webTitle);
    (void)parser.parse(QCoreApplication::arguments());

    PadWindow window(parser.isSet(webTitle), qEnvironmentVariable("PAD_LOG"), qEnvironmentVariable("PAD_COMMANDS"));
    window.show();
    window.activateWindow();
    window.field()->setFocus(Qt::ActiveWindowFocusReason);
    return app.exec();
}
