#include "AcknowledgementsSource.h"

#include <core/base/BundleInfo.h>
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
    if (loaded_)
        loaded_->waitForFinished();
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
    if (!loaded_) {
        loaded_ = detached(Pool::work, [reader = reader_.get()]() -> std::optional<Acknowledgements> {
            const std::optional<QByteArray> bytes = reader->read();
            if (!bytes)
                return std::nullopt;
            return Acknowledgements::decode(*bytes);
        });
    }
    return *loaded_;
}

std::optional<QUrl> AcknowledgementsSource::fullNotices() const
{
    if (noticesPath_.isEmpty() || !QFileInfo(noticesPath_).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(noticesPath_);
}

} // namespace ravlo::shell
