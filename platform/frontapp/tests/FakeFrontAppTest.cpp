#include "FrontAppContract.h"

#include "frontapp/fake/FakeFrontApp.h"

namespace ravlo {
namespace {

using testing::FrontWindow;

// The fake is told what X11 would show for the window: its owner's executable, or else the
// WM_CLASS instance, and the window's id.
FrontApplication asShown(const FrontWindow &window, quint64 id)
{
    FrontApplication app;
    app.window = id;
    app.name = QString::fromLocal8Bit(window.className);
    app.identifier = QString::fromLocal8Bit(window.instance);
    switch (window.owner) {
    case FrontWindow::Owner::thisProcess:
        app.pid = QCoreApplication::applicationPid();
        app.identifier = testing::thisExecutable().fileName();
        app.folder = testing::thisExecutable().absolutePath();
        break;
    case FrontWindow::Owner::gone:
        app.pid = testing::kGonePid;
        break;
    case FrontWindow::Owner::none:
        break;
    }
    return app;
}

TEST(FakeFrontAppTest, KeepsTheFrontAppContract)
{
    FakeFrontApp frontApp;
    quint64 lastWindow = 0x400000;
    testing::checkFrontAppContract({
        frontApp,
        [&](const FrontWindow &window) -> std::optional<quint64> {
            frontApp.setCurrent(asShown(window, ++lastWindow));
            return lastWindow;
        },
        [&] { frontApp.setCurrent(std::nullopt); },
        [](const std::function<bool()> &done) { return done(); },
    });
}

} // namespace
} // namespace ravlo
