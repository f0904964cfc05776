// The program that the accessibility and typing tests (and the typing benchmark) read, edit and
// type into: one window with a line field ("line"), a text area ("plain"), a password field
// ("secret") and a read-only line field ("fixed"), registered on the accessibility bus. The
// window's title is "--window-title <text>" (by default "Text target"). It is driven through its
// standard input, one command per line, and answers on its standard output, one line per
// answer, texts as JSON strings:
//
//     focus <field>                  gives <field> the keyboard focus; answers "focused <field>"
//     set <field> <json>             replaces the field's text, caret at its end; answers "set <field>"
//     select <field> <start> <end>   selects the UTF-16 positions from start to end (equal: the
//                                    caret there); answers "selected <field>"
//     dump                           answers {"line": ..., "lineCaret": n, "plain": ..., "plainCaret": n,
//                                    "secret": ..., "secretCaret": n, "fixed": ..., "fixedCaret": n,
//                                    "focus": <field or "">}
//     quit                           ends the program
//
// Every change of a field's text is reported as "changed <field> <json text>". Once the
// window is shown and active it prints "ready".

#include <QApplication>
#include <QCommandLineParser>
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

const QStringList kFields = {QStringLiteral("line"), QStringLiteral("plain"), QStringLiteral("secret"),
                             QStringLiteral("fixed")};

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
    explicit TargetWindow(const QString &title)
    {
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        plain_ = new QPlainTextEdit;
        plain_->setAccessibleName(QStringLiteral("plain"));
        connect(plain_, &QPlainTextEdit::textChanged, this,
                [this] { answer("changed plain " + quoted(plain_->toPlainText())); });
        for (const QString &name : kFields) {
            if (name == QLatin1String("plain")) {
                layout->addWidget(plain_);
                continue;
            }
            auto *field = new QLineEdit;
            field->setAccessibleName(name);
            connect(field, &QLineEdit::textChanged, this,
                    [name](const QString &text) { answer("changed " + name + ' ' + quoted(text)); });
            layout->addWidget(field);
            lines_.insert(name, field);
        }
        lines_.value(QStringLiteral("secret"))->setEchoMode(QLineEdit::Password);
        lines_.value(QStringLiteral("fixed"))->setReadOnly(true);
        resize(600, 400);
    }

    void command(const QString &line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString name = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        if (verb == QLatin1String("quit")) {
            QApplication::quit();
        } else if (verb == QLatin1String("dump")) {
            answer(QString::fromUtf8(QJsonDocument(dump()).toJson(QJsonDocument::Compact)));
        } else if (!kFields.contains(name)) {
            answer("unknown " + line);
        } else if (verb == QLatin1String("focus")) {
            activateWindow();
            widget(name)->setFocus(Qt::OtherFocusReason);
            answer("focused " + name);
        } else if (verb == QLatin1String("set")) {
            // The text is the rest of the line after the field (JSON holds no raw newline).
            setText(name, QJsonDocument::fromJson("[" + rest.toUtf8() + "]").array().at(0).toString());
            answer("set " + name);
        } else if (verb == QLatin1String("select")) {
            select(name, rest.section(QLatin1Char(' '), 0, 0).toInt(), rest.section(QLatin1Char(' '), 1, 1).toInt());
            answer("selected " + name);
        } else {
            answer("unknown " + line);
        }
    }

private:
    QWidget *widget(const QString &name) const
    {
        return name == QLatin1String("plain") ? static_cast<QWidget *>(plain_) : lines_.value(name);
    }

    void setText(const QString &name, const QString &text)
    {
        if (QLineEdit *field = lines_.value(name)) {
            field->setText(text);
            return;
        }
        plain_->setPlainText(text);
        plain_->moveCursor(QTextCursor::End);
    }

    void select(const QString &name, int start, int end)
    {
        if (QLineEdit *field = lines_.value(name)) {
            if (start == end)
                field->setCursorPosition(start);
            else
                field->setSelection(start, end - start);
            return;
        }
        QTextCursor cursor = plain_->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        plain_->setTextCursor(cursor);
    }

    QJsonObject dump() const
    {
        QJsonObject dump;
        for (const QString &name : kFields) {
            const QLineEdit *field = lines_.value(name);
            dump.insert(name, field ? field->text() : plain_->toPlainText());
            dump.insert(name + QStringLiteral("Caret"),
                        field ? field->cursorPosition() : plain_->textCursor().position());
        }
        const QWidget *focus = QApplication::focusWidget();
        dump.insert(QStringLiteral("focus"), focus ? focus->accessibleName() : QString());
        return dump;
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
    // Not "--title": Qt takes that one for itself before the parser sees it.
    QCommandLineParser parser;
    const QCommandLineOption title(QStringLiteral("window-title"), QStringLiteral("The window's title."),
                                   QStringLiteral("text"), QStringLiteral("Text target"));
    parser.addOption(title);
    parser.process(app);

    TargetWindow window(parser.value(title));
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
