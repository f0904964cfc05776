#include "Https.h"
#include "TestAuthorities.h"

#include "base/Log.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace ravlo::net {

namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// curl_global_init is not safe to run twice at once, nor while another thread uses curl: it runs
// once per process, before the first handle is made, and is never undone.
CURLcode initialiseCurl()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

HttpsReply failure(const QString &problem)
{
    HttpsReply reply;
    reply.problem = problem;
    return reply;
}

// The address as the log may show it: scheme, host and port, never the path or the query,
// which can carry codes.
QString whereTo(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// Why the request cannot be sent as it is, or an empty text when it can.
QString refusal(const HttpsRequest &request)
{
    if (!request.url.isValid() || request.url.host().isEmpty())
        return QStringLiteral("The HTTPS request was not sent: its address is not a valid address with a host.");
    if (request.url.scheme() != QLatin1String("https"))
        return QStringLiteral("The HTTPS request was not sent: only https addresses are fetched, not \"%1\" ones.")
            .arg(request.url.scheme());
    if (request.method != "GET" && request.method != "POST" && request.method != "PUT")
        return QStringLiteral("The HTTPS request was not sent: the method must be GET, POST or PUT.");
    if (request.timeout <= std::chrono::milliseconds::zero())
        return QStringLiteral("The HTTPS request was not sent: its time limit is not positive.");
    if (request.largestReplyBytes <= 0)
        return QStringLiteral("The HTTPS request was not sent: its limit on the reply's size is not positive.");
    for (const Header &header : request.headers) {
        const bool nameIsToken =
            !header.name.isEmpty() && !header.name.contains(':') &&
            std::none_of(header.name.begin(), header.name.end(), [](char c) { return c <= ' ' || c == 0x7f; });
        const bool valueIsOneLine =
            !header.value.contains('\r') && !header.value.contains('\n') && !header.value.contains('\0');
        if (!nameIsToken || !valueIsOneLine)
            return QStringLiteral("The HTTPS request was not sent: a header's name or value is not valid in HTTP.");
    }
    return {};
}

bool hasHeader(const HttpsRequest &request, QByteArrayView lowerCaseName)
{
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const Header &header) { return header.name.toLower() == lowerCaseName; });
}

// The request's headers in curl's form. curl adds two of its own that these requests do not
// want: a form content type on a POST that names none, and "Expect: 100-continue" on a large
// body (a round trip more); an empty value after the colon removes them.
HeaderList headerList(const HttpsRequest &request)
{
    HeaderList list(nullptr, &curl_slist_free_all);
    const auto add = [&list](const QByteArray &line) {
        if (curl_slist *longer = curl_slist_append(list.get(), line.constData())) {
            list.release();
            list.reset(longer);
            return true;
        }
        return false;
    };
    bool complete = true;
    for (const Header &header : request.headers) {
        // "Name;" is curl's way of sending a header whose value is empty.
        complete &= add(header.value.isEmpty() ? header.name + ';' : header.name + ": " + header.value);
    }
    if (!hasHeader(request, "content-type"))
        complete &= add("Content-Type:");
    complete &= add("Expect:");
    if (!complete)
        list.reset();
    return list;
}

// Where the reply's body goes: into `body`, while it stays within `largestBytes`.
struct BodySink {
    QByteArray &body;
    qsizetype largestBytes;
    bool overflowed = false; // a piece would have taken the body past largestBytes
};

// Takes one piece of the body, as curl hands it on (after any chunked framing is undone), or
// ends the transfer with a write error when the piece would take the body past its limit, so
// that a body that does not end is cut off at the limit however it is framed.
size_t collectBody(char *data, size_t size, size_t count, void *userData)
{
    auto &sink = *static_cast<BodySink *>(userData);
    const size_t length = size * count;
    if (length > size_t(sink.largestBytes - sink.body.size())) {
        sink.overflowed = true;
        return 0;
    }
    try {
        sink.body.append(data, qsizetype(length));
        return length;
    } catch (...) {
        return 0; // ends the transfer with a write error
    }
}

// The failure of a reply whose body is longer than the request takes, logged as well: the
// caller sees it as it sees a failure in transport.
HttpsReply tooLong(const HttpsRequest &request)
{
    const QString problem =
        QStringLiteral(
            "The HTTPS reply from %1 was stopped: its body is longer than the %2 bytes this request accepts.")
            .arg(whereTo(request.url))
            .arg(request.largestReplyBytes);
    qCWarning(Log::app()).noquote() << problem;
    return failure(problem);
}

// One line of the reply's head. A status line starts a new head (after an interim reply such as
// 100 Continue, whose headers are not the reply's); a line that starts with white space continues
// the previous header's value.
size_t collectHeader(char *data, size_t size, size_t count, void *userData)
{
    try {
        auto &headers = *static_cast<std::vector<Header> *>(userData);
        const QByteArray line(data, qsizetype(size * count));
        if (line.startsWith("HTTP/")) {
            headers.clear();
        } else if (!line.trimmed().isEmpty()) {
            if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.empty()) {
                headers.back().value += ' ' + line.trimmed();
            } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
                headers.push_back({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
            }
        }
        return size * count;
    } catch (...) {
        return 0;
    }
}

// Every option that decides what may be fetched and whom to trust, set on every handle.
CURLcode setSafetyOptions(CURL *curl)
{
    CURLcode result = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    if (result == CURLE_OK)
        result = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (result == CURLE_OK)
        result = curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (result == CURLE_OK)
        result = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    if (result == CURLE_OK)
        result = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (result == CURLE_OK)
        result = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // no SIGALRM for time limits: threads
    const QByteArray testAuthorities = testAuthorityFile();
    if (result == CURLE_OK && !testAuthorities.isEmpty()) {
        // Instead of the system's authorities, not beside them: the bundle and the folder both go.
        result = curl_easy_setopt(curl, CURLOPT_CAINFO, testAuthorities.constData());
        if (result == CURLE_OK)
            result = curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    return result;
}

} // namespace

std::optional<QByteArray> HttpsReply::header(QByteArrayView lowerCaseName) const
{
    for (const Header &each : headers) {
        if (each.name == lowerCaseName)
            return each.value;
    }
    return std::nullopt;
}

HttpsReply send(const HttpsRequest &request)
{
    if (const QString refused = refusal(request); !refused.isEmpty())
        return failure(refused);
    if (const CURLcode initialised = initialiseCurl(); initialised != CURLE_OK)
        return failure(QStringLiteral("The HTTPS request was not sent: curl could not start (%1).")
                           .arg(QString::fromUtf8(curl_easy_strerror(initialised))));
    EasyHandle curl(curl_easy_init(), &curl_easy_cleanup);
    HeaderList headers = headerList(request);
    if (!curl || !headers)
        return failure(
            QStringLiteral("The HTTPS request was not sent: curl could not make a request (out of memory)."));

    const QByteArray url = request.url.toEncoded();
    char errorText[CURL_ERROR_SIZE] = {};
    HttpsReply reply;
    BodySink body{reply.body, request.largestReplyBytes};
    CURL *handle = curl.get();
    CURLcode result = setSafetyOptions(handle);
    const auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK)
            result = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_TIMEOUT_MS, long(request.timeout.count()));
    // Refuses a reply whose Content-Length is over the limit before its body is read; a body
    // without one is bounded by collectBody.
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.largestReplyBytes));
    set(CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        // The body stays in `request` for the whole call, so curl need not copy it.
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        set(CURLOPT_POSTFIELDS, request.body.constData());
        if (request.method != "POST")
            set(CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    set(CURLOPT_WRITEFUNCTION, &collectBody);
    set(CURLOPT_WRITEDATA, &body);
    set(CURLOPT_HEADERFUNCTION, &collectHeader);
    set(CURLOPT_HEADERDATA, &reply.headers);
    if (result != CURLE_OK)
        return failure(QStringLiteral("The HTTPS request was not sent: curl refused an option (%1).")
                           .arg(QString::fromUtf8(curl_easy_strerror(result))));

    result = curl_easy_perform(handle);
    if (body.overflowed || result == CURLE_FILESIZE_EXCEEDED)
        return tooLong(request);
    if (result != CURLE_OK) {
        const QString text = QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
        return failure(QStringLiteral("The HTTPS request to %1 failed: %2").arg(whereTo(request.url), text.trimmed()));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    reply.replied = true;
    reply.status = int(status);
    return reply;
}

} // namespace ravlo::net
