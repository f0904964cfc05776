#pragma once

#include "Acknowledgements.h"
#include "DocumentReader.h"

#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace ravlo::shell {

// Where the sheets get the credits and the full licence notices from.
//
// loaded() starts the one read and decoding of the document on the work pool at its first
// call and hands every caller a future of its own that the one read finishes: the document is
// read at most once per source, whoever asks and however often, and a caller that goes away
// never cancels it. (A QFuture takes a single continuation, so callers that each continue on
// the result must not share one future: the second would silently replace the first.) The
// result, none included (a missing, unreadable or undecodable document), stays for the
// source's life; a caller after the read gets a future that has finished already.
// fullNotices() looks for the notices file anew at each call.
//
// The process has one source over the bundle's resources, bundled(); tests make their own.
// loaded() and fullNotices() are safe from any thread; a source must outlive its read
// (bundled() is never destroyed).
class AcknowledgementsSource {
public:
    AcknowledgementsSource(std::unique_ptr<DocumentReader> reader, QString noticesPath);
    ~AcknowledgementsSource();

    // <bundle>/resources/Acknowledgements.json and <bundle>/resources/Licenses.txt.
    static AcknowledgementsSource &bundled();

    QFuture<std::optional<Acknowledgements>> loaded();
    // The notices file as a file:// location, or none when there is no such file.
    std::optional<QUrl> fullNotices() const;

private:
    std::unique_ptr<DocumentReader> reader_;
    QString noticesPath_;
    using Result = std::optional<Acknowledgements>;

    void finish(const Result &result);

    QMutex mutex_;
    std::optional<QFuture<void>> read_;                      // started by the first loaded()
    std::optional<Result> result_;                           // once the read has ended
    std::vector<std::shared_ptr<QPromise<Result>>> waiting_; // callers before that
};

} // namespace ravlo::shell
