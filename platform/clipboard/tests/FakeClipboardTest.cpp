/*
 * Runs the shared clipboard contracts against the scripted fake, for the clipboard and for its
 * primary selection, and checks which write a paste notice names. The adapter below turns the
 * contract's other program into direct calls on the fake, so a paste needs no second process.
 * Notices still arrive through the event loop, so they are checked only after it has run.
 */
#include "ClipboardContract.h"

#include "clipboard/fake/FakeClipboard.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>

namespace ravlo {
namespace {

// The callbacks refer to the fake itself, so it must outlive the returned struct.
testing::ClipboardUnderTest underTest(FakeClipboard &clipboard)
{
    return {
        clipboard,
        [&](const ClipboardContents &contents) {
            clipboard.userCopies(contents);
            return true;
        },
        [&] {
            clipboard.targetRequestsText();
            return true;
        },
        [&]() -> std::optional<QString> {
            // Reads what the fake holds, so there is a value even without text/plain: an empty
            // string, which the contract accepts after a clear.
            return QString::fromUtf8(testing::dataOf(clipboard.held(), QStringLiteral("text/plain")));
        },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    };
}

TEST(FakeClipboardTest, KeepsTheClipboardContract)
{
    testApplication();
    FakeClipboard clipboard;
    testing::checkClipboardContract(underTest(clipboard));
    SCOPED_TRACE("the primary selection");
    testing::checkClipboardContract(underTest(*clipboard.primarySelection()));
    testing::checkSelectionsAreSeparate(clipboard);
}

TEST(FakeClipboardTest, KeepsTheSecretTextContract)
{
    testApplication();
    FakeClipboard clipboard;
    for (FakeClipboard *selection : {&clipboard, clipboard.primarySelection()}) {
        // The focused reader makes the target's request and then looks at the held text; the
        // unfocused one must come back empty while the secret is held.
        testing::checkSecretTextContract(
            *selection,
            [selection]() -> std::optional<QString> {
                selection->targetRequestsText();
                return QString::fromUtf8(testing::dataOf(selection->held(), QStringLiteral("text/plain")));
            },
            [selection] { return selection->otherProgramRequestsText(); });
    }
}

// The notice names the write the target asked for, even when the clipboard has changed before
// the event loop delivers it.
TEST(FakeClipboardTest, TheNoticeNamesTheWriteAskedForWhateverCameAfter)
{
    testApplication();
    FakeClipboard clipboard;
    std::vector<quint64> requested;
    std::vector<quint64> changed;
    std::vector<std::string> order;
    QObject::connect(&clipboard, &Clipboard::textRequested, &clipboard, [&](quint64 count) {
        requested.push_back(count);
        order.push_back("request " + std::to_string(count));
    });
    QObject::connect(&clipboard, &Clipboard::changed, &clipboard,
                     [&](quint64 count) { order.push_back("change " + std::to_string(count)); });
    const quint64 ours = clipboard.writeText(QStringLiteral("pasted"), true);
    clipboard.targetRequestsText();
    clipboard.userCopies({{QStringLiteral("text/plain"), QByteArray("copied")}});
    clipboard.targetRequestsText(); // the user's content: no notice
    EXPECT_TRUE(requested.empty());
    ASSERT_TRUE(waitUntil([&] { return !requested.empty(); }));
    // The wait ends at the first notice; one more pass lets a wrong second one arrive before the
    // exact comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(requested, std::vector<quint64>{ours});
    EXPECT_EQ(order, (std::vector<std::string>{"change 1", "change 2", "request 1"}));
}

} // namespace
} // namespace ravlo
