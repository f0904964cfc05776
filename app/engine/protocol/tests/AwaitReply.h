#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <optional>

namespace ravlo::testing {

// The result of `future` (a request's reply) once it reaches the GUI thread, the test's own;
// a test failure when it arrives on another thread or never (after 10 s of real time, which
// only a broken request reaches).
template <typename T> T awaitReply(QFuture<T> future)
{
    std::optional<T> result;
    bool onGuiThread = false;
    QEventLoop loop;
    future.then(&loop, [&](T value) {
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        result = std::move(value);
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(onGuiThread);
    if (!result) {
        ADD_FAILURE() << "the request never finished";
        return T();
    }
    return *std::move(result);
}

} // namespace ravlo::testing
