#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <type_traits>
#include <utility>

namespace ravlo {

// The pools detached work runs on, one per kind, so that work of one kind never waits behind
// another: a stalled engine holds engine threads only, a slow accessibility bus context threads
// only, and neither delays the encoding of a recording or a file write. Qt's global pool is
// left to Qt.
enum class Pool {
    engine,  // socket round trips to the speech engine (each bounded by its time limit)
    context, // reads of the focused field and other accessibility-bus work
    work,    // encoding, files, and short queries of the system (the sound server)
};

// The pool of `kind`, made at first use; safe from any thread. Its threads expire when idle.
QThreadPool &pool(Pool kind);

// Waits until every pool has run out of work (shutdown and tests; never on a path the user
// waits for).
void waitForPools();

// Detached work: runs `work` on the pool of `kind` and returns its future. A detached task is
// never cancelled. Hand the result back to the GUI thread with
//     continueOn(detached(Pool::work, work), context, [](Result r) { ... });
template <typename Work> auto detached(Pool kind, Work &&work)
{
    return QtConcurrent::run(&pool(kind), std::forward<Work>(work));
}

// Hands the result of `future` to `function` on the GUI thread, and only while `context` (an
// object of the GUI thread) still exists; answers what `function` answers. `context` may be
// destroyed before `future` finishes, as when the object that asked goes away while a request
// is in flight: `function` is then not called and the answer is cancelled, so nothing chained
// to it runs either. (QFuture::then(context, ...) posts to the destroyed object and crashes.)
// When `future` has already finished and this is the GUI thread, `function` runs at once.
// A QFuture takes a single continuation: `future` must be continued here only, never shared by
// two callers of continueOn (the second would replace the first, which would then never run);
// hand each caller a future of its own instead.
template <typename T, typename Function> auto continueOn(QFuture<T> future, QObject *context, Function &&function)
{
    using Answer = std::invoke_result_t<std::decay_t<Function> &, T>;
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    QFuture<Answer> answer = promise->future();
    future.then(QtFuture::Launch::Sync, [promise, guard = QPointer<QObject>(context),
                                         function = std::forward<Function>(function)](QFuture<T> done) mutable {
        // A promise left unfinished (the parent was cancelled, the application is gone) is
        // cancelled by its destructor.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [promise, guard, function = std::move(function), done]() mutable {
                                      if (!guard || done.isCanceled() || done.resultCount() == 0) {
                                          promise->future().cancel();
                                      } else if constexpr (std::is_void_v<Answer>) {
                                          function(done.result());
                                      } else {
                                          promise->addResult(function(done.result()));
                                      }
                                      promise->finish();
                                  });
    });
    return answer;
}

} // namespace ravlo
