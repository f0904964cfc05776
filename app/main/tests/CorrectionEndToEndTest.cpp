// Learning from the user's own edit, against the built bundle (DictationHarness): a dictation
// typed into the text target, the user's fix of one word made there with the keyboard (another
// X client's key presses, as a user's), the correction found by the application's session on
// that field and sent to its real engine, the word learned there, and the next dictation of the
// same words written right.

#include "DictationHarness.h"
#include "HarnessTest.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::DictationHarness;
using testing::DictationLogFile;

// The learned-word toast's window, by the name it gives the window manager.
const QString kToast = QStringLiteral("RAVLO learned word");

// The engine's recogniser writes the name in lower case; one correction teaches it.
const QString kSentence = QStringLiteral("please send the report to mister kowalski");
constexpr unsigned int kKeyK = 45;

class CorrectionEndToEndTest : public testing::HarnessTest {
protected:
    // The engine's learned terms as "heard=meant" (enabled ones only).
    QStringList terms()
    {
        const std::optional<QJsonObject> reply = h().askEngine(QStringLiteral("dictionary"));
        QStringList found;
        if (!reply)
            return found;
        for (const QJsonValue &term : reply->value(QLatin1String("terms")).toArray()) {
            const QJsonObject object = term.toObject();
            if (object.value(QLatin1String("enabled")).toBool(true))
                found.append(object.value(QLatin1String("heard")).toString() + QLatin1Char('=') +
                             object.value(QLatin1String("meant")).toString());
        }
        return found;
    }
};

TEST_F(CorrectionEndToEndTest, AWordTheUserFixesInTheFieldIsLearnedForTheNextDictation)
{
    ASSERT_TRUE(h().startApplication()) << h().report().toStdString();
    ASSERT_TRUE(h().startTarget(QStringLiteral("plain"))) << h().report().toStdString();
    const std::optional<testing::SpokenSentence> sentence = h().speak(kSentence);
    ASSERT_TRUE(sentence) << h().report().toStdString();

    const std::optional<QString> typed = h().dictate(*sentence, QStringLiteral("plain"));
    ASSERT_TRUE(typed) << h().report().toStdString();
    ASSERT_TRUE(typed->endsWith(QLatin1String("kowalski."))) << typed->toStdString();
    // The watch follows the passage once it has found it in the field.
    ASSERT_TRUE(
        waitUntil([&] { return h().applicationOutput().contains(QLatin1String("correction watch following")); }, 5s))
        << h().report().toStdString();

    // The toast will show centred near the bottom of the screen: the pointer waits there, so
    // that it stays while the test looks for it (it hides 6 s after it shows unless the
    // pointer is over it).
    const auto [screenWidth, screenHeight] = h().screenSize();
    ASSERT_TRUE(h().pointerTo(screenWidth / 2, screenHeight - 110 - 42 - 24));

    // The user puts the caret after the "k" of the name, deletes it and types "K".
    std::vector<DictationHarness::UserKey> keys{{DictationHarness::kEnd}};
    for (int i = 0; i < 8; ++i)
        keys.push_back({DictationHarness::kLeft});
    keys.push_back({DictationHarness::kBackspace});
    keys.push_back({kKeyK, true});
    ASSERT_TRUE(h().userTypes(keys));
    ASSERT_TRUE(
        waitUntil([&] { return h().fieldText(QStringLiteral("plain")).endsWith(QLatin1String("Kowalski.")); }, 5s))
        << h().fieldText(QStringLiteral("plain")).toStdString();

    // A second after the last key the correction is decided and sent; the engine learns it.
    ASSERT_TRUE(waitUntil([&] { return terms().contains(QStringLiteral("kowalski=Kowalski")); }, 20s))
        << terms().join(QLatin1Char(',')).toStdString() << "\n"
        << h().report().toStdString();

    // The next dictation of the same words comes out corrected.
    ASSERT_TRUE(h().userTypes({{DictationHarness::kEnd}}));
    const std::optional<QString> again = h().dictate(*sentence, QStringLiteral("plain"));
    ASSERT_TRUE(again) << h().report().toStdString();
    EXPECT_TRUE(again->endsWith(QLatin1String("Kowalski."))) << again->toStdString();
    EXPECT_EQ(again->count(QLatin1String("Kowalski.")), 2) << again->toStdString();

    // The toast said so, and stays while the pointer is over it. Undo takes the word back; the
    // field keeps the keyboard.
    std::optional<std::array<int, 4>> toast;
    ASSERT_TRUE(waitUntil([&] { return (toast = h().applicationWindow(kToast)).has_value(); }, 20s))
        << "no toast was shown\n"
        << h().report().toStdString();
    const auto [x, y, width, height] = *toast;
    const int card = height - 26 - 42; // the toast's card, inside its clear margins
    ASSERT_GT(card, 30) << width << "x" << height;
    ASSERT_TRUE(h().clickAt(x + width - 34 - 9 - 24, y + 26 + card / 2)); // the Undo button
    ASSERT_TRUE(waitUntil([&] { return !terms().contains(QStringLiteral("kowalski=Kowalski")); }, 20s))
        << terms().join(QLatin1Char(',')).toStdString() << "\n"
        << h().report().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return h().applicationOutput().contains(QLatin1String("will not learn Kowalski: the user said no")); },
        5s))
        << h().report().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !h().applicationWindow(kToast).has_value(); }, 5s)) << "the toast is gone";

    const std::optional<QString> third = h().dictate(*sentence, QStringLiteral("plain"));
    ASSERT_TRUE(third) << "the field kept the keyboard\n" << h().report().toStdString();
    EXPECT_TRUE(third->endsWith(QLatin1String("kowalski."))) << third->toStdString();
}

} // namespace
} // namespace ravlo
