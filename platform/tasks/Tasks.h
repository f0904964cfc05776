#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace ravlo {

// Detached work: runs `work` on the global thread pool and returns its future. A detached
// task is never cancelled. Hand the result back to the GUI thread with
//     detached(work).then(context, [](Result r) { ... });
// which runs the continuation on `context`'s thread, and not at all once `context` is gone.
template <typename Work> auto detached(Work &&work)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), std::forward<Work>(work));
}

} // namespace ravlo
