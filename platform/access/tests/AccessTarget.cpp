// The program the accessibility contract reads and edits: one window titled "Access target"
// with a line field ("line"), a text area ("plain"), a password field ("secret") and a
// read-only line field ("fixed"), registered on the accessibility bus. Driven through its
// standard input, one command per line; answers on its standard output, texts as JSON:
//
//     focus <field>                  gives <field> the keyboard focus; answers "focused <field>"
//     set <field> <start> <end> <json>
//                                    replaces the field's text and selects the UTF-16 positions
//                                    from start to end (equal: the caret there); answers "set <field>"
//     dump <field>                   answers {"text": ..., "caret": n}
//     quit                           ends the program
//
// Once the window is shown and active it prints "ready".

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include <cstdio>

namespace {

void answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class TargetWindow : public QWidget {
public:
    TargetWindow()
    {
        setWindowTitle(QStringLiteral("Access target"));
        auto *layout = new QVBoxLayout(this);
        for (const char *name : {"line", "secret", "fixed"}) {
            auto *field = new QLineEdit;
            field->setAccessibleName(QString::fromLatin1(name));
            layout->addWidget(field);
            lines_.insert(QString::fromLatin1(name), field);
        }
        lines_.value(QStringLiteral("secret"))->setEchoMode(QLineEdit::Password);
        lines_.value(QStringLiteral("fixed"))->setReadOnly(true);
        plain_ = new QPlainTextEdit;
        plain_->setAccessibleName(QStringLiteral("plain"));
        layout->addWidget(plain_);
        resize(600, 400);
    }

    void command(const QByteArray &line)
    {
        const QList<QByteArray> words = line.split(' ');
        const QString verb = QString::fromUtf8(words.value(0));
        const QString name = QString::fromUtf8(words.value(1));
        QWidget *widget = name == QLatin1String("plain") ? static_cast<QWidget *>(plain_) : lines_.value(name);
        if (verb == QLatin1String("quit")) {
            QApplication::quit();
        } else if (!widget) {
            answer("unknown " + line);
        } else if (verb == QLatin1String("focus")) {
            activateWindow();
            widget->setFocus(Qt::OtherFocusReason);
            answer("focused " + name.toUtf8());
        } else if (verb == QLatin1String("set") && words.size() >= 5) {
            // The text is the rest of the line after the fourth word (JSON holds no raw newline).
            const QByteArray json = words.mid(4).join(' ');
            const QString text = QJsonDocument::fromJson("[" + json + "]").array().at(0).toString();
            set(name, text, words.at(2).toInt(), words.at(3).toInt());
            answer("set " + name.toUtf8());
        } else if (verb == QLatin1String("dump")) {
            const QJsonObject dump{{"text", textOf(name)}, {"caret", caretOf(name)}};
            answer(QJsonDocument(dump).toJson(QJsonDocument::Compact));
        } else {
            answer("unknown " + line);
        }
    }

private:
    void set(const QString &name, const QString &text, int start, int end)
    {
        if (QLineEdit *field = lines_.value(name)) {
            field->setText(text);
            field->setSelection(start, end - start);
            if (start == end)
                field->setCursorPosition(start);
            return;
        }
        plain_->setPlainText(text);
        QTextCursor cursor = plain_->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        plain_->setTextCursor(cursor);
    }
    QString textOf(const QString &name) const
    {
        const QLineEdit *field = lines_.value(name);
        return field ? field->text() : plain_->toPlainText();
    }
    int caretOf(const QString &name) const
    {
        const QLineEdit *field = lines_.value(name);
        return field ? field->cursorPosition() : plain_->textCursor().position();
    }

    QHash<QString, QLineEdit *> lines_;
    QPlainTextEdit *plain_;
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

    // Ready once the window really has the focus (the window manager decides).
    QTimer readiness;
    readiness.setInterval(20);
    QObject::connect(&readiness, &QTimer::timeout, &window, [&] {
        if (!window.isActiveWindow())
            return;
        readiness.stop();
        answer("ready");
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
            window.command(pending.left(end));
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
