#include "OAuth.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <openssl/rand.h>

namespace ravlo::account::oauth {

namespace {

constexpr QByteArray::Base64Options kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// `count` bytes from OpenSSL's cryptographically secure generator in base64url; none when the
// generator fails (the buffer is never used then).
std::optional<QString> randomText(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return std::nullopt;
    return QString::fromLatin1(bytes.toBase64(kBase64Url));
}

// Adds the items of an encoded query text to `values`: split at "&", an item without "=" is
// skipped, name and value are percent-decoded ("+" stays a plus sign). `laterWins` says whether
// an item replaces an earlier one of its name.
void addItems(std::map<QString, QString> &values, const QString &encoded, bool laterWins)
{
    const QList<QStringView> items = QStringView(encoded).split(u'&');
    for (const QStringView item : items) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        const QString value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        if (laterWins)
            values[name] = value;
        else
            values.try_emplace(name, value);
    }
}

} // namespace

std::optional<QString> makeVerifier()
{
    return randomText(64);
}

QString challenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(kBase64Url));
}

std::optional<QString> makeState()
{
    return randomText(32);
}

QUrl authorizeURL(const QUrl &project, Provider provider, const QString &challenge, const QString &state)
{
    if (!project.isValid() || project.isRelative() || project.host().isEmpty())
        return {};
    QUrl url = project;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("auth/v1/authorize"));
    // Every value here is made of characters a query may hold as they are (the redirect's ":"
    // and "/" included), so the query is set as written, in this order.
    const QString query =
        QStringLiteral("provider=%1&redirect_to=%2&code_challenge=%3&code_challenge_method=s256&state=%4")
            .arg(textOf(provider), QLatin1String(kRedirect), QString::fromLatin1(QUrl::toPercentEncoding(challenge)),
                 QString::fromLatin1(QUrl::toPercentEncoding(state)));
    url.setQuery(query, QUrl::StrictMode);
    url.setFragment(QString());
    return url.isValid() ? url : QUrl();
}

std::map<QString, QString> callbackValues(const QString &address)
{
    std::map<QString, QString> values;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return values;
    if (url.hasQuery())
        addItems(values, url.query(QUrl::FullyEncoded), true);
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty())
        addItems(values, fragment, false);
    return values;
}

} // namespace ravlo::account::oauth
