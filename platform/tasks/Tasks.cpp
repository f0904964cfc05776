#include "tasks/Tasks.h"

#include <QThread>

#include <algorithm>

namespace ravlo {

namespace {

// Engine round trips mostly wait on the socket, so the engine pool has room for every request
// that may be in flight at once (a transcription, the status tick, the vocabulary's requests)
// even while some of them wait out their time limit. Context reads wait on the accessibility
// bus. Work is CPU-bound: one thread per core.
int threadsFor(Pool kind)
{
    switch (kind) {
    case Pool::engine:
        return 16;
    case Pool::context:
        return 4;
    case Pool::work:
        break;
    }
    return std::max(2, QThread::idealThreadCount());
}

QThreadPool &makePool(Pool kind, const char *name)
{
    // Never destroyed: work still running at exit must not find its pool gone.
    auto *made = new QThreadPool;
    made->setObjectName(QString::fromLatin1(name));
    made->setMaxThreadCount(threadsFor(kind));
    return *made;
}

} // namespace

QThreadPool &pool(Pool kind)
{
    static QThreadPool &engine = makePool(Pool::engine, "ravlo engine");
    static QThreadPool &context = makePool(Pool::context, "ravlo context");
    static QThreadPool &work = makePool(Pool::work, "ravlo work");
    switch (kind) {
    case Pool::engine:
        return engine;
    case Pool::context:
        return context;
    case Pool::work:
        break;
    }
    return work;
}

void waitForPools()
{
    for (const Pool kind : {Pool::engine, Pool::context, Pool::work})
        pool(kind).waitForDone();
}

} // namespace ravlo
