/*
 * Keeps a clipboard in memory, where every change replaces contents_ and goes through bump(),
 * which moves the counter and emits changed() before it returns. ourText_ links requests to
 * writes: hold() sets it to the count of our text write, and the other changes set it to 0, so a
 * request for foreign content raises no notice. The primary selection is a second object with its
 * own counter and records.
 */
#include "FakeClipboard.h"

namespace ravlo {

// The tagged constructor makes no further primary selection, which ends the recursion and leaves
// primary_ null there.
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
    noticeRequest();
}

void FakeClipboard::noticeRequest()
{
    if (ourText_ == 0)
        return;
    // As Qt does, the notice is posted while the request is answered and reaches the
    // receivers later, through the event loop.
    const quint64 requested = ourText_;
    // The count is captured by value: if write 1 is requested and write 2 comes before the loop
    // runs, the notice still names 1.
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
    return hold(
        text, concealed ? Marking::concealed : Marking::plain,
        QStringLiteral("text %1 %2").arg(text, concealed ? QStringLiteral("concealed") : QStringLiteral("plain")));
}

quint64 FakeClipboard::writeSecretText(const QString &text)
{
    return hold(text, Marking::secret, QStringLiteral("secret ") + text);
}

std::optional<QString> FakeClipboard::otherProgramRequestsText()
{
    // secret_ keeps its value when other content comes in, so it counts only while ourText_ is
    // nonzero.
    if (ourText_ != 0 && secret_)
        return std::nullopt;
    noticeRequest();
    for (const ClipboardFormat &format : contents_)
        if (format.mimeType == QLatin1String(kTextType))
            return QString::fromUtf8(format.data);
    return std::nullopt;
}

quint64 FakeClipboard::hold(const QString &text, Marking marking, const QString &record)
{
    contents_ = {ClipboardFormat{QString::fromLatin1(kTextType), text.toUtf8()}};
    if (marking != Marking::plain)
        contents_.append(ClipboardFormat{QString::fromLatin1(kConcealedType), QByteArray(kConcealedValue)});
    writes_.append(record);
    bump();
    // Taken after bump(), so the first write on a new object stores and returns 1, and 0 stays
    // free to mean none.
    ourText_ = changeCount_;
    secret_ = marking == Marking::secret;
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
