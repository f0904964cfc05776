#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace ravlo::updates::testing {

// A plain HTTPS file server on 127.0.0.1 for the updater's tests: it answers GET requests for
// the paths it was given with their status and bytes, and 404 for any other. Its certificate is
// signed by an authority of its own (caFile(), for RAVLO_TEST_CA_FILE), made at start.
//
// Thread safety: every member may be called from the test's thread while the server's threads
// answer; one mutex guards the files and the count of requests.
class FeedServer {
public:
    FeedServer(); // answers once the constructor returns; throws std::runtime_error when it cannot start
    ~FeedServer();
    FeedServer(const FeedServer &) = delete;
    FeedServer &operator=(const FeedServer &) = delete;

    QString address() const; // "https://127.0.0.1:<port>"
    QString caFile() const;

    // What GET `path` ("/feed.json") answers from now on.
    void serve(const QString &path, QByteArray body, int status = 200);
    // GET `path` answers 404 from now on.
    void remove(const QString &path);

    // How many requests arrived for `path`.
    int requestsFor(const QString &path) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ravlo::updates::testing
