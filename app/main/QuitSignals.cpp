/*
 * Carries a signal from the handler, where only async-signal-safe calls are allowed, to the event
 * loop, where quit() can run.
 */
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace ravlo {

namespace {

// Global because a signal handler receives no context pointer.
int signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

std::optional<QString> quitOnSignals(QCoreApplication &application)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return QStringLiteral("it cannot watch for Ctrl+C and SIGTERM (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    // Taking the byte out stops the notifier from firing again for the same signal.
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application] {
        char byte = 0;
        (void)!::read(signalPipe[0], &byte, 1);
        application.quit();
    });
    // Installed last, so the handler finds the socket open.
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return std::nullopt;
}

} // namespace ravlo
