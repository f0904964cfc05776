#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

namespace ravlo::testing {

// The Qt application of a test executable that runs on the X display: an `App`
// (QGuiApplication, or QApplication for widgets) on the xcb platform, made on first use and
// kept for the rest of the process (unless the test made one of its own).
template <typename App = QGuiApplication> App &xcbApplication()
{
    if (auto *existing = qobject_cast<App *>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "ravlo-x11-tests";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Never destroyed: a static application would be destroyed after Qt's own globals (the list
    // of input devices among them), which crashes at exit once a window has been shown.
    static App *app = new App(argc, argv);
    return *app;
}

} // namespace ravlo::testing
