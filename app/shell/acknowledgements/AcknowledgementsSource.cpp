#include "AcknowledgementsSource.h"

#include <base/BundleInfo.h>
#include <tasks/Tasks.h>

#include <QFileInfo>
#include <QMutexLocker>

namespace ravlo::shell {

AcknowledgementsSource::AcknowledgementsSource(std::unique_ptr<DocumentReader> reader, QString noticesPath)
    : reader_(std::move(reader)), noticesPath_(std::move(noticesPath))
{}

// A read in flight holds the reader: wait for it, so that it never outlives its source.
AcknowledgementsSource::~AcknowledgementsSource()
{
    if (read_)
        read_->waitForFinished();
}

AcknowledgementsSource &AcknowledgementsSource::bundled()
{
    static auto *source = [] {
        const QString resources = BundleInfo::bundleFolder() + QStringLiteral("/resources/");
        return new AcknowledgementsSource(
            std::make_unique<FileDocumentReader>(resources + QStringLiteral("Acknowledgements.json")),
            resources + QStringLiteral("Licenses.txt"));
    }();
    return *source;
}

QFuture<std::optional<Acknowledgements>> AcknowledgementsSource::loaded()
{
    QMutexLocker lock(&mutex_);
    if (result_)
        return QtFuture::makeReadyFuture(*result_);
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    waiting_.push_back(promise);
    if (!read_) {
        read_ = detached(Pool::work, [this, reader = reader_.get()] {
            const std::optional<QByteArray> bytes = reader->read();
            finish(bytes ? Acknowledgements::decode(*bytes) : std::nullopt);
        });
    }
    return promise->future();
}

// On the read's thread: keeps the result for later callers, then finishes every waiting
// caller's future outside the lock (a continuation may run at once and ask again).
void AcknowledgementsSource::finish(const Result &result)
{
    std::vector<std::shared_ptr<QPromise<Result>>> waiting;
    {
        QMutexLocker lock(&mutex_);
        result_ = result;
        waiting.swap(waiting_);
    }
    for (const auto &promise : waiting) {
        promise->addResult(result);
        promise->finish();
    }
}

std::optional<QUrl> AcknowledgementsSource::fullNotices() const
{
    if (noticesPath_.isEmpty() || !QFileInfo(noticesPath_).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(noticesPath_);
}

} // namespace ravlo::shell
