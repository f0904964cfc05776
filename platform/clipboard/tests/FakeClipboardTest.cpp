#include "ClipboardContract.h"

#include "clipboard/fake/FakeClipboard.h"

#include <QCoreApplication>

namespace ravlo {
namespace {

TEST(FakeClipboardTest, KeepsTheClipboardContract)
{
    FakeClipboard clipboard;
    testing::checkClipboardContract({
        clipboard,
        [&](const ClipboardContents &contents) {
            clipboard.userCopies(contents);
            return true;
        },
        [&]() -> std::optional<QString> {
            clipboard.targetRequestsText();
            return QString::fromUtf8(testing::dataOf(clipboard.held(), QStringLiteral("text/plain")));
        },
        [](const std::function<bool()> &done) { return done(); },
    });
}

} // namespace
} // namespace ravlo
