/*
 * Serves one X11 selection through QClipboard and counts its changes. Our own writes go through
 * replace() or clear(), which disarm the guard, set writing_ for the length of the Qt call and
 * then count once; changes by others come in by the QClipboard signal and end in
 * otherProgramChanged(). A paste of our text takes another path: Qt asks the
 * RequestNoticingMimeData, whose callback posts textRequested() with the count of that write.
 */
#include "QtClipboard.h"

#include "RequestNoticingMimeData.h"
#include "SelectionGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace ravlo {

namespace {

QClipboard::Mode modeOf(bool primary)
{
    return primary ? QClipboard::Selection : QClipboard::Clipboard;
}

} // namespace

QtClipboard::QtClipboard(QObject *parent) : QtClipboard(Selection::clipboard, parent)
{
    primary_ = new QtClipboard(Selection::primary, this);
}

QtClipboard::QtClipboard(Selection selection, QObject *parent)
    : Clipboard(parent), selection_(selection),
      guard_(std::make_unique<SelectionGuard>(selection == Selection::primary))
{
    const QClipboard::Mode mine = modeOf(selection_ == Selection::primary);
    // QClipboard reports every mode through this one signal, so each of the two objects picks out
    // its own.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this, mine](QClipboard::Mode mode) {
        if (mode == mine && !writing_)
            otherProgramChanged();
    });
}

// Defined here because unique_ptr needs the complete SelectionGuard to delete it, and the header
// only declares that class.
QtClipboard::~QtClipboard() = default;

const QMimeData *QtClipboard::current() const
{
    return QGuiApplication::clipboard()->mimeData(modeOf(selection_ == Selection::primary));
}

bool QtClipboard::isConcealed()
{
    const QMimeData *data = current();
    if (!data || !data->hasFormat(QLatin1String(kConcealedType)))
        return false;
    return dataOf(data, QLatin1String(kConcealedType)) == kConcealedValue;
}

ClipboardContents QtClipboard::contents()
{
    ClipboardContents result;
    const QMimeData *data = current();
    if (!data)
        return result;
    for (const QString &format : data->formats()) {
        // X11 selection targets that are not content (TARGETS, TIMESTAMP, MULTIPLE...).
        if (!format.contains(QLatin1Char('/')) && format != QLatin1String(kConcealedType))
            continue;
        QByteArray bytes = dataOf(data, format);
        if (!bytes.isEmpty())
            result.append(ClipboardFormat{format, std::move(bytes)});
    }
    return result;
}

quint64 QtClipboard::writeText(const QString &text, bool concealed)
{
    // replace() counts exactly once, so with changeCount_ at 4 the ticket is 5; it is worked out
    // before the write because the callback carries it.
    const quint64 ticket = changeCount_ + 1;
    // The request arrives while Qt answers it: report it once Qt has sent the data.
    QPointer<QtClipboard> self(this);
    // QClipboard takes the data over and may keep it longer than this object lives, hence the
    // QPointer.
    auto *data = new RequestNoticingMimeData([self, ticket] {
        if (self)
            QMetaObject::invokeMethod(
                self, [self, ticket] { emit self->textRequested(ticket); }, Qt::QueuedConnection);
    });
    data->setText(text);
    if (concealed)
        data->setData(QLatin1String(kConcealedType), QByteArray(kConcealedValue));
    replace(data);
    return changeCount_;
}

quint64 QtClipboard::writeSecretText(const QString &text)
{
    if (!guard_->isAvailable()) {
        clear();
        return changeCount_;
    }
    const quint64 ticket = writeText(text, true);
    // arm() has to follow writeText(), whose replace() disarms the guard.
    guard_->arm();
    return ticket;
}

void QtClipboard::write(const ClipboardContents &contents)
{
    if (contents.isEmpty()) {
        clear();
        return;
    }
    auto *data = new QMimeData;
    for (const ClipboardFormat &format : contents)
        data->setData(format.mimeType, format.data);
    replace(data);
}

void QtClipboard::clear()
{
    guard_->disarm();
    writing_ = true;
    QGuiApplication::clipboard()->clear(modeOf(selection_ == Selection::primary));
    writing_ = false;
    ++changeCount_;
    emit changed(changeCount_);
}

void QtClipboard::replace(QMimeData *data)
{
    guard_->disarm();
    // Keeps a change signal raised inside the Qt call from being counted a second time by
    // otherProgramChanged().
    writing_ = true;
    QGuiApplication::clipboard()->setMimeData(data, modeOf(selection_ == Selection::primary));
    writing_ = false;
    ++changeCount_;
    emit changed(changeCount_);
}

void QtClipboard::otherProgramChanged()
{
    guard_->disarm();
    ++changeCount_;
    emit changed(changeCount_);
}

QByteArray QtClipboard::dataOf(const QMimeData *data, const QString &format) const
{
    // Our own text is read past retrieveData(), or a call of contents() would be reported as a
    // paste.
    if (const auto *ours = qobject_cast<const RequestNoticingMimeData *>(data))
        return ours->storedData(format);
    return data->data(format);
}

} // namespace ravlo
