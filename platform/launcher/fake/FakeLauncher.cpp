/*
 * Answers from what the test set up and keeps a record; open() records an address before it
 * applies the refusal.
 */
#include "FakeLauncher.h"

namespace ravlo {

bool FakeLauncher::open(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    opened_.append(url);
    return !refuses_;
}

bool FakeLauncher::run(const QString &program, const QStringList &arguments)
{
    if (!installed_.contains(program))
        return false;
    ran_.append({program, arguments});
    return true;
}

} // namespace ravlo
