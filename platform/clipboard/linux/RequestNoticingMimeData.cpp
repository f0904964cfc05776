#include "RequestNoticingMimeData.h"

namespace ravlo {

RequestNoticingMimeData::RequestNoticingMimeData(std::function<void()> onTextRequest)
    : onTextRequest_(std::move(onTextRequest))
{}

QByteArray RequestNoticingMimeData::storedData(const QString &format) const
{
    return QMimeData::retrieveData(format, QMetaType(QMetaType::QByteArray)).toByteArray();
}

QVariant RequestNoticingMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    // Qt asks for "text/plain" whatever text target (UTF8_STRING, STRING, TEXT...) the
    // pasting program named.
    if (mimeType.startsWith(QLatin1String("text/plain")) && onTextRequest_)
        onTextRequest_();
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace ravlo
