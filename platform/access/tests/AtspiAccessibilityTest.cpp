// The AT-SPI backend against a real desktop: Xvfb with openbox, a D-Bus session and the
// accessibility bus (scripts/test starts them), and the access target (AccessTarget.cpp), a Qt
// Widgets program whose fields the contract reads and edits.

#include "AccessibilityContract.h"

#include "access/linux/AtspiAccessibility.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ravlo {
namespace {

using testing::Field;

QString name(Field field)
{
    return QString::fromLatin1(nameOf(field));
}

// The access target as a child process, driven through its standard input. Waits are bounded
// and end on the program's answers.
class AccessTarget {
public:
    AccessTarget()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
        });
        process_.start(QStringLiteral(RAVLO_ACCESS_TARGET), {});
    }
    ~AccessTarget()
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

    bool focus(Field field) { return ask(QStringLiteral("focus ") + name(field), QStringLiteral("focused")); }
    bool set(Field field, const QString &text, int start, int end)
    {
        const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        const QString quoted = QString::fromUtf8(json.mid(1, json.size() - 2));
        return ask(QStringLiteral("set %1 %2 %3 %4").arg(name(field)).arg(start).arg(end).arg(quoted),
                   QStringLiteral("set "));
    }
    QJsonObject dump(Field field)
    {
        lines_.clear();
        process_.write(QStringLiteral("dump %1\n").arg(name(field)).toUtf8());
        const std::optional<QString> line = expect(QStringLiteral("{"));
        return line ? QJsonDocument::fromJson(line->toUtf8()).object() : QJsonObject();
    }

private:
    bool ask(const QString &command, const QString &answer)
    {
        lines_.clear();
        process_.write((command + QLatin1Char('\n')).toUtf8());
        return expect(answer).has_value();
    }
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

// One target and one backend for the whole suite: the program's start and its registration
// on the bus take most of a second.
struct Desktop {
    Desktop()
    {
        started = target.ready() && waitUntil([this] {
                      const auto app = accessibility.focusedApplication();
                      return app && app->pid == target.pid() && accessibility.focusedElement(target.pid());
                  });
    }

    // Whether the bus shows `field` focused with `text` and the selection from `start` to `end`.
    bool seen(Field field, const QString &text, int start, int end)
    {
        const AccessibleElement element = accessibility.focusedElement(target.pid());
        const auto description =
            element ? accessibility.describe(element) : AccessAnswer<ElementDescription>::failed(0);
        if (!description.ok() || !description->focused || description->multiLine != (field == Field::plain))
            return false;
        if (field == Field::secret)
            return description->secure;
        const auto read = accessibility.textAroundCaret(element, 0, 0);
        return read.ok() && read->characterCount == accessibility.offsetLength(element, text) &&
               read->caret == accessibility.offsetLength(element, text.left(start)) &&
               read->selectionEnd == accessibility.offsetLength(element, text.left(end));
    }

    testing::AccessibilityUnderTest underTest()
    {
        return {
            accessibility,
            FocusedApplication{QStringLiteral("ravlo-access-target"), target.pid()},
            QStringLiteral("Access target"),
            [this](Field field, const QString &text, int start, int end) {
                return target.focus(field) && target.set(field, text, start, end) &&
                       waitUntil([&] { return seen(field, text, start, end); });
            },
            [this](Field field) { return target.dump(field).value(QStringLiteral("text")).toString(); },
            [this](Field field) { return target.dump(field).value(QStringLiteral("caret")).toInt(-1); },
            [](const std::function<bool()> &done) { return waitUntil(done); },
        };
    }

    AccessTarget target;
    AtspiAccessibility accessibility;
    bool started = false;
};

class AtspiAccessibilityTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { desktop_.reset(); }

    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        testApplication();
        if (!desktop_)
            desktop_ = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop_->started) << "the access target did not come up on the accessibility bus";
    }

    testing::AccessibilityUnderTest underTest() { return desktop_->underTest(); }

    static inline std::unique_ptr<Desktop> desktop_;
};

TEST_F(AtspiAccessibilityTest, ShowsTheFocusedApplicationAndItsFields)
{
    testing::checkFocusAndDescriptions(underTest());
}

TEST_F(AtspiAccessibilityTest, ReadsTheTextAroundTheCaret)
{
    testing::checkTextAroundTheCaret(underTest());
}

TEST_F(AtspiAccessibilityTest, EditsTheFocusedField)
{
    testing::checkEditing(underTest());
}

TEST_F(AtspiAccessibilityTest, NeverTouchesThePasswordField)
{
    testing::checkThePasswordFieldIsNeverTouched(underTest());
}

TEST_F(AtspiAccessibilityTest, RefusesAsTheInterfaceSays)
{
    testing::checkRefusals(underTest());
}

TEST_F(AtspiAccessibilityTest, LeavesAReadOnlyFieldAlone)
{
    // Qt marks a read-only field both EDITABLE and READ_ONLY, and its editable-text interface
    // writes into it anyway; the backend must read READ_ONLY as "not editable".
    testing::checkAReadOnlyFieldIsLeftAlone(underTest());
}

} // namespace
} // namespace ravlo
