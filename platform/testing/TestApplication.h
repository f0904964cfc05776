#pragma once

#include <QCoreApplication>

namespace ravlo {

// The Qt application object of a test executable that needs an event loop: made on first use
// (unless the test made one of its own) and kept for the rest of the process.
inline QCoreApplication &testApplication()
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "ravlo-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace ravlo
