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

// The fake as the contract drives it: each window shown is listed and comes to the front.
class FakeFrontAppContract : public ::testing::Test {
protected:
    testing::FrontAppUnderTest underTest()
    {
        return {
            frontApp,
            [this](const FrontWindow &window) -> std::optional<quint64> {
                const FrontApplication shown = asShown(window, ++lastWindow);
                frontApp.listWindow(shown, QString::fromUtf8(window.title));
                frontApp.setCurrent(shown);
                return lastWindow;
            },
            [this] {
                frontApp.unlistWindows();
                frontApp.setCurrent(std::nullopt);
            },
            [](const std::function<bool()> &done) { return done(); },
        };
    }

    FakeFrontApp frontApp;
    quint64 lastWindow = 0x400000;
};

TEST_F(FakeFrontAppContract, KeepsTheFrontAppContract)
{
    testing::checkFrontAppContract(underTest());
}

TEST_F(FakeFrontAppContract, KeepsTheContractOfAProcesssWindow)
{
    testing::checkWindowOfProcessContract(underTest());
    EXPECT_EQ(frontApp.activationsAsked(), (QList<qint64>{QCoreApplication::applicationPid(),
                                                          QCoreApplication::applicationPid(), testing::kGonePid}));
}

} // namespace
} // namespace ravlo
