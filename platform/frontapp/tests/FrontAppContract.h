#pragma once

// What every front-application backend must do, run against the scripted fake and against
// X11. A backend comes with a way to put a window in front, described by what X11 windows
// carry: the process that owns it (this test's, none, or one that is gone) and its WM_CLASS.

#include "frontapp/FrontApp.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ravlo::testing {

// A process id that no process has (above the largest the kernel gives).
inline constexpr qint64 kGonePid = 4194305;

struct FrontWindow {
    enum class Owner { thisProcess, none, gone };
    Owner owner = Owner::thisProcess;
    QByteArray instance;  // WM_CLASS instance name; with `className` empty: no WM_CLASS at all
    QByteArray className; // WM_CLASS class name
    QByteArray title;     // _NET_WM_NAME in UTF-8; empty: none
};

struct FrontAppUnderTest {
    FrontApp &frontApp;
    // Shows a window as described and puts it in front of the others; returns its X11 id
    // (none when it could not be shown).
    std::function<std::optional<quint64>(const FrontWindow &)> windowComesToFront;
    // Closes every window shown: none is active afterwards.
    std::function<void()> windowsClose;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

// This test's executable, as the kernel names it.
inline QFileInfo thisExecutable()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
}

inline std::string describe(const std::optional<FrontApplication> &app)
{
    if (!app)
        return "none";
    return ::testing::PrintToString(std::make_tuple(app->pid, app->identifier.toStdString(), app->name.toStdString(),
                                                    app->folder.toStdString(), app->window));
}

inline void checkFrontAppContract(FrontAppUnderTest t)
{
    FrontApp &frontApp = t.frontApp;
    using Owner = FrontWindow::Owner;
    int activations = 0;
    QObject::connect(&frontApp, &FrontApp::activeWindowChanged, &frontApp, [&] { ++activations; });
    ASSERT_TRUE(frontApp.watchActivations());
    ASSERT_TRUE(frontApp.watchActivations()) << "watching again is done at once";

    t.windowsClose();
    EXPECT_TRUE(t.waitUntil([&] { return !frontApp.current(); })) << describe(frontApp.current());

    // The program is named by its executable; without one that can be read, by the window's
    // WM_CLASS instance. The name is the WM_CLASS class.
    const QFileInfo executable = thisExecutable();
    struct Case {
        const char *name;
        FrontWindow window;
        FrontApplication expected;
    };
    const std::vector<Case> cases = {
        {"a window of this process",
         {Owner::thisProcess, "ravlo-window", "RavloWindow"},
         {QCoreApplication::applicationPid(), executable.fileName(), "RavloWindow", executable.absolutePath()}},
        {"a window that names no process",
         {Owner::none, "no-process", "NoProcess"},
         {0, "no-process", "NoProcess", {}}},
        {"a window of a process that is gone", {Owner::gone, "gone", "Gone"}, {kGonePid, "gone", "Gone", {}}},
        {"this process again, another class",
         {Owner::thisProcess, "second", "Second"},
         {QCoreApplication::applicationPid(), executable.fileName(), "Second", executable.absolutePath()}},
    };
    // The active window is named by its id, so that two windows of one program are told apart.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = activations;
        const std::optional<quint64> window = t.windowComesToFront(c.window);
        ASSERT_TRUE(window);
        ASSERT_NE(*window, 0u);
        FrontApplication expected = c.expected;
        expected.window = *window;
        EXPECT_TRUE(t.waitUntil([&] { return frontApp.current() == expected; }))
            << "in front: " << describe(frontApp.current()) << ", expected " << describe(expected);
        EXPECT_TRUE(t.waitUntil([&] { return activations > before; })) << "the activation is reported";
        EXPECT_EQ(describe(frontApp.current()), describe(expected)) << "asked again, the same";
    }

    // A window that names neither a process nor a class cannot be told: none.
    ASSERT_TRUE(t.windowComesToFront({Owner::none, {}, {}}));
    EXPECT_TRUE(t.waitUntil([&] { return !frontApp.current(); })) << describe(frontApp.current());

    // With every window closed, none is in front.
    ASSERT_TRUE(t.windowComesToFront({Owner::thisProcess, "last", "Last"}));
    EXPECT_TRUE(t.waitUntil([&] { return frontApp.current().has_value(); }));
    t.windowsClose();
    EXPECT_TRUE(t.waitUntil([&] { return !frontApp.current(); })) << describe(frontApp.current());
}

// A process's window: its title, and its activation from another window in front.
inline void checkWindowOfProcessContract(FrontAppUnderTest t)
{
    FrontApp &frontApp = t.frontApp;
    using Owner = FrontWindow::Owner;
    const qint64 self = QCoreApplication::applicationPid();
    t.windowsClose();
    EXPECT_TRUE(t.waitUntil([&] { return !frontApp.windowTitleOf(self); })) << "no window, no title";
    EXPECT_FALSE(frontApp.activateWindowOf(self)) << "no window to activate";

    const std::optional<quint64> titled =
        t.windowComesToFront({Owner::thisProcess, "titled", "Titled", "RWP:caf\xc3\xa9%20au%20lait"});
    ASSERT_TRUE(titled);
    EXPECT_TRUE(t.waitUntil([&] { return frontApp.windowTitleOf(self) == QStringLiteral(u"RWP:café%20au%20lait"); }))
        << "the title read as UTF-8: " << frontApp.windowTitleOf(self).value_or("none").toStdString();
    EXPECT_EQ(frontApp.windowTitleOf(testing::kGonePid), std::nullopt) << "a process without windows";

    // Another program's window in front; the process's own is brought back.
    ASSERT_TRUE(t.windowComesToFront({Owner::none, "other", "Other"}));
    ASSERT_TRUE(t.waitUntil([&] { return frontApp.current() && frontApp.current()->pid == 0; }))
        << describe(frontApp.current());
    EXPECT_TRUE(frontApp.activateWindowOf(self));
    EXPECT_TRUE(t.waitUntil([&] { return frontApp.current() && frontApp.current()->window == *titled; }))
        << "in front: " << describe(frontApp.current());
    EXPECT_FALSE(frontApp.activateWindowOf(testing::kGonePid));

    // The topmost of the process's windows; one without a title has none.
    ASSERT_TRUE(t.windowComesToFront({Owner::thisProcess, "untitled", "Untitled"}));
    EXPECT_TRUE(t.waitUntil([&] { return !frontApp.windowTitleOf(self); }))
        << frontApp.windowTitleOf(self).value_or("none").toStdString();
    t.windowsClose();
}

} // namespace ravlo::testing
