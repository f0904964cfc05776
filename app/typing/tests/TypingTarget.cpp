// The application the platform tests and the benchmark type into: one window with a line
// field ("line"), a text area ("plain") and a password field ("secret"), registered on the
// accessibility bus. It is driven through its standard input, one command per line, and
// answers on its standard output, one line per answer, texts as JSON strings:
//
//     focus <field>            gives <field> the keyboard focus; answers "focused <field>"
//     set <field> <json>       replaces the field's text, caret at its end; answers "set <field>"
//     caret <field> <n>        puts the caret at UTF-16 position n; answers "caret <field> <n>"
//     dump                     answers {"line": ..., "plain": ..., "secret": ..., "focus": ...,
//                              "lineCaret": n, "plainCaret": n}
//     quit                     ends the program
//
// Every change of a field's text is reported as "changed <field> <json text>". Once the
// window is shown and active it prints "ready".

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include <cstdio>

namespace {

QString quoted(const QString &text)
{
    // A JSON array of one string, without its brackets: the string as JSON.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

void answer(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class TargetWindow : public QWidget {
public:
    TargetWindow()
    {
        setWindowTitle(QStringLiteral("Typing target"));
        auto *layout = new QVBoxLayout(this);
        line_ = new QLineEdit;
        plain_ = new QPlainTextEdit;
        secret_ = new QLineEdit;
        secret_->setEchoMode(QLineEdit::Password);
        line_->setAccessibleName(QStringLiteral("line"));
        plain_->setAccessibleName(QStringLiteral("plain"));
        secret_->setAccessibleName(QStringLiteral("secret"));
        layout->addWidget(line_);
        layout->addWidget(plain_);
        layout->addWidget(secret_);
        connect(line_, &QLineEdit::textChanged, this, [](const QString &t) { answer("changed line " + quoted(t)); });
        connect(secret_, &QLineEdit::textChanged, this,
                [](const QString &t) { answer("changed secret " + quoted(t)); });
        connect(plain_, &QPlainTextEdit::textChanged, this,
                [this] { answer("changed plain " + quoted(plain_->toPlainText())); });
        resize(600, 400);
    }

    void command(const QString &text)
    {
        const QString verb = text.section(QLatin1Char(' '), 0, 0);
        const QString name = text.section(QLatin1Char(' '), 1, 1);
        const QString rest = text.section(QLatin1Char(' '), 2);
        if (verb == QLatin1String("focus") && field(name)) {
            activateWindow();
            field(name)->setFocus(Qt::OtherFocusReason);
            answer("focused " + name);
        } else if (verb == QLatin1String("set") && field(name)) {
            const QString value = QJsonDocument::fromJson("[" + rest.toUtf8() + "]").array().at(0).toString();
            if (name == QLatin1String("plain")) {
                plain_->setPlainText(value);
                plain_->moveCursor(QTextCursor::End);
            } else {
                static_cast<QLineEdit *>(field(name))->setText(value);
            }
            answer("set " + name);
        } else if (verb == QLatin1String("caret") && field(name)) {
            const int position = rest.toInt();
            if (name == QLatin1String("plain")) {
                QTextCursor cursor = plain_->textCursor();
                cursor.setPosition(position);
                plain_->setTextCursor(cursor);
            } else {
                static_cast<QLineEdit *>(field(name))->setCursorPosition(position);
            }
            answer(QStringLiteral("caret %1 %2").arg(name).arg(position));
        } else if (verb == QLatin1String("dump")) {
            QWidget *focus = QApplication::focusWidget();
            const QString focusName = focus ? focus->accessibleName() : QString();
            const QJsonObject dump{{"line", line_->text()},
                                   {"plain", plain_->toPlainText()},
                                   {"secret", secret_->text()},
                                   {"focus", focusName},
                                   {"lineCaret", line_->cursorPosition()},
                                   {"plainCaret", plain_->textCursor().position()}};
            answer(QString::fromUtf8(QJsonDocument(dump).toJson(QJsonDocument::Compact)));
        } else if (verb == QLatin1String("quit")) {
            QApplication::quit();
        } else {
            answer("unknown " + text);
        }
    }

private:
    QWidget *field(const QString &name) const
    {
        if (name == QLatin1String("line"))
            return line_;
        if (name == QLatin1String("plain"))
            return plain_;
        if (name == QLatin1String("secret"))
            return secret_;
        return nullptr;
    }

    QLineEdit *line_;
    QPlainTextEdit *plain_;
    QLineEdit *secret_;
};

} // namespace

int main(int argc, char **argv)
{
    // A window on the X display with its accessibility on, whatever the test runner chose for
    // the tests themselves.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TargetWindow window;
    window.show();
    window.activateWindow();

    // Announce readiness once the window really has the focus (the window manager decides).
    QTimer readiness;
    readiness.setInterval(20);
    QObject::connect(&readiness, &QTimer::timeout, &window, [&] {
        if (!window.isActiveWindow())
            return;
        readiness.stop();
        answer(QStringLiteral("ready"));
    });
    readiness.start();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            window.command(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
