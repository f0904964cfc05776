// The X11 clipboard backend against a real X server (Xvfb under scripts/test), with another
// program (ClipboardPeer.cpp) copying and pasting.

#include "ClipboardContract.h"
#include "ClipboardPeerProcess.h"

#include "clipboard/linux/QtClipboard.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ravlo {
namespace {

using Peer = testing::ClipboardPeerProcess;

TEST(QtClipboardTest, KeepsTheClipboardContract)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    testing::xcbApplication();

    QtClipboard clipboard;
    Peer peer(QStringLiteral(RAVLO_CLIPBOARD_PEER));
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
            [&peer] { return peer.pastedAnswer(); },
            [](const std::function<bool()> &done) { return waitUntil(done); },
        };
    };
    testing::checkClipboardContract(underTest(clipboard, "clipboard"));
    SCOPED_TRACE("the primary selection");
    testing::checkClipboardContract(underTest(*clipboard.primarySelection(), "primary"));
    testing::checkSelectionsAreSeparate(clipboard);
}

// Two other programs on the display: the one whose window has the input focus gets the secret
// text, the other asks as well and gets nothing.
TEST(QtClipboardTest, ASecretTextGoesToTheProgramInFrontAlone)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    testing::xcbApplication();

    QtClipboard clipboard;
    Peer inFront(QStringLiteral(RAVLO_CLIPBOARD_PEER));
    Peer behind(QStringLiteral(RAVLO_CLIPBOARD_PEER));
    ASSERT_TRUE(inFront.takeFocus()) << "the peer's window did not get the focus";
    for (const QByteArray &name : {QByteArray("clipboard"), QByteArray("primary")}) {
        SCOPED_TRACE(name.constData());
        Clipboard &selection = name == "primary" ? *clipboard.primarySelection() : clipboard;
        testing::checkSecretTextContract(
            selection, [&] { return inFront.pastedText(name); }, [&] { return behind.pastedText(name); });
    }
}

} // namespace
} // namespace ravlo
