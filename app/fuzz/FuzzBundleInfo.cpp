// The information list of the bundle (resources/info.json), read from a file.
#include "FuzzSupport.h"

#include "base/BundleInfo.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    const QByteArray contents = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/info.json");
    // The reader takes a path, so each input goes through the same scratch file; writeFile
    // truncates it, so no tail of a longer earlier input remains.
    fuzz::writeFile(path, contents);
    const QJsonObject info = BundleInfo::readInfoFile(path);
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    // Both sides come from the same bytes: {"a":1} must give that object, while [1] or broken JSON
    // must give an empty one.
    fuzz::check(info == (document.isObject() ? document.object() : QJsonObject()),
                "the information list is the file's object, or empty");
    return 0;
}
