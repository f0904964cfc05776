#include "FakeClipboard.h"

namespace ravlo {

FakeClipboard::FakeClipboard(QObject *parent) : Clipboard(parent), primary_(new FakeClipboard(PrimaryTag{}, this))
{}

FakeClipboard::FakeClipboard(PrimaryTag, QObject *parent) : Clipboard(parent)
{}

void FakeClipboard::userCopies(ClipboardContents contents)
{
    contents_ = std::move(contents);
    ourText_ = 0;
    bump();
}

void FakeClipboard::targetRequestsText()
{
    if (ourText_ == 0)
        return;
    // As Qt does, the notice is posted while the request is answered and reaches the
    // receivers later, through the event loop.
    const quint64 requested = ourText_;
    QMetaObject::invokeMethod(
        this, [this, requested] { emit textRequested(requested); }, Qt::QueuedConnection);
}

bool FakeClipboard::isConcealed()
{
    for (const ClipboardFormat &format : contents_)
        if (format.mimeType == QLatin1String(kConcealedType))
            return format.data == kConcealedValue;
    return false;
}

quint64 FakeClipboard::writeText(const QString &text, bool concealed)
{
    contents_ = {ClipboardFormat{QString::fromLatin1(kTextType), text.toUtf8()}};
    if (concealed)
        contents_.append(ClipboardFormat{QString::fromLatin1(kConcealedType), QByteArray(kConcealedValue)});
    writes_.append(
        QStringLiteral("text %1 %2").arg(text, concealed ? QStringLiteral("concealed") : QStringLiteral("plain")));
    bump();
    ourText_ = changeCount_;
    return changeCount_;
}

void FakeClipboard::write(const ClipboardContents &contents)
{
    contents_ = contents;
    ourText_ = 0;
    writes_.append(QStringLiteral("write %1").arg(contents.size()));
    bump();
}

void FakeClipboard::clear()
{
    contents_.clear();
    ourText_ = 0;
    writes_.append(QStringLiteral("clear"));
    bump();
}

void FakeClipboard::bump()
{
    ++changeCount_;
    emit changed(changeCount_);
}

} // namespace ravlo
