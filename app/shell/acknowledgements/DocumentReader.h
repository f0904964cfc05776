#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ravlo::shell {

// Reads the bytes of the acknowledgements document. read() runs on a worker thread, once per
// AcknowledgementsSource; it may block on the disk.
class DocumentReader {
public:
    virtual ~DocumentReader() = default;
    // The whole document; none when it is missing or cannot be read.
    virtual std::optional<QByteArray> read() = 0;
};

// The document in a file.
class FileDocumentReader final : public DocumentReader {
public:
    explicit FileDocumentReader(QString path) : path_(std::move(path)) {}
    std::optional<QByteArray> read() override;

private:
    QString path_;
};

} // namespace ravlo::shell
