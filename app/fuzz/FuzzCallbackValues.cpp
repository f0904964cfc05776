// The callback address of the browser sign-in, which any local program can hand to RAVLO:
// oauth::callbackValues reads the query and the fragment of whatever text arrives, and the
// values it gives come back unchanged from an address made of them.
#include "FuzzSupport.h"

#include "services/account/OAuth.h"

#include <QUrl>

#include <map>

namespace ravlo {
namespace {

using fuzz::check;
using Values = std::map<QString, QString>;

// The address whose query holds `values`, every name and value percent-encoded.
QString addressOf(const Values &values)
{
    QByteArray query;
    for (const auto &[name, value] : values) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return QStringLiteral("ravlo://auth-callback?") + QString::fromLatin1(query);
}

void readCallback(const QString &address)
{
    const Values values = account::oauth::callbackValues(address);
    check(account::oauth::callbackValues(addressOf(values)) == values,
          "the values of an address made of callback values are those values");
    // What the fragment adds never replaces what the query holds.
    if (!address.contains(u'#')) {
        const Values withFragment = account::oauth::callbackValues(address + QStringLiteral("#code=f&state=f"));
        for (const auto &[name, value] : values) {
            const auto it = withFragment.find(name);
            check(it != withFragment.end() && it->second == value, "the query wins over the fragment");
        }
    }
}

} // namespace
} // namespace ravlo

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = ravlo::fuzz::bytes(data, size);
    // As the desktop hands it over (a command-line argument), and after the scheme and host.
    ravlo::readCallback(QString::fromUtf8(bytes));
    ravlo::readCallback(QStringLiteral("ravlo://auth-callback") + QString::fromUtf8(bytes));
    return 0;
}
