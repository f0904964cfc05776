#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace ravlo {

// One format of the clipboard's content and its data.
struct ClipboardFormat {
    QString mimeType;
    QByteArray data;

    friend bool operator==(const ClipboardFormat &, const ClipboardFormat &) = default;
};

// The clipboard's content: its formats in the owner's order.
using ClipboardContents = QList<ClipboardFormat>;

// One of the desktop's selections that programs paste from: the clipboard (X11's CLIPBOARD
// selection), which createClipboard() gives, and the primary selection (PRIMARY: the text
// selected last, which the middle button pastes, and Shift+Insert in the xterm family of
// terminals), which the clipboard owns and gives through primarySelection(). Both keep the
// same promises; "the clipboard" below is either.
//
// changeCount() is our own counter of the clipboard's changes: it moves by one every time the
// clipboard gets a new owner or new content, our writes included, so a value taken after a
// write tells later whether anybody has written since. Each selection counts its own changes. The concealed marker
// (kConcealedType with the data kConcealedValue) tells clipboard managers and the application itself that the content
// is secret and must not be copied or kept.
//
// GUI thread only: the object and its signals live on the thread of the application object.
class Clipboard : public QObject {
    Q_OBJECT
public:
    static constexpr char kConcealedType[] = "x-kde-passwordManagerHint";
    static constexpr char kConcealedValue[] = "secret";
    static constexpr char kTextType[] = "text/plain";

    using QObject::QObject;

    // The primary selection, owned by this clipboard (none from the primary selection itself).
    virtual Clipboard *primarySelection() = 0;

    virtual quint64 changeCount() const = 0;
    // Whether the content carries the concealed marker.
    virtual bool isConcealed() = 0;
    // Every format of the content with its data, formats without data left out (empty when
    // the clipboard is empty). Reading another program's content waits for its answers.
    virtual ClipboardContents contents() = 0;

    // Makes the clipboard hold `text` as plain text, with the concealed marker when
    // `concealed`. Returns changeCount() after the write, which textRequested() names.
    virtual quint64 writeText(const QString &text, bool concealed) = 0;
    // Makes the clipboard hold `text` as writeText(text, true) does, for the program in front
    // alone: while the clipboard holds it, a request is answered only when the window that asks
    // belongs to the program whose window has the input focus. Every other request is refused
    // and gets nothing, and only answered requests are reported by textRequested(). Where no
    // request can be told apart (no X11 connection) the clipboard is cleared instead, so that
    // the text is never served. Returns changeCount() after the write.
    virtual quint64 writeSecretText(const QString &text) = 0;
    // Makes the clipboard hold `contents` (empty: clears it).
    virtual void write(const ClipboardContents &contents) = 0;
    // Empties the clipboard: nobody owns it any more.
    virtual void clear() = 0;

signals:
    // changeCount() moved (by a write of ours or another program's).
    void changed(quint64 changeCount);
    // Another program asked for the text written by the writeText() that returned
    // `changeCount` (a paste of it is under way). Emitted after the request was answered, once
    // per request.
    void textRequested(quint64 changeCount);
};

// The clipboard backend of this process (with its primary selection): X11 through Qt, or the scripted fake when
// RAVLO_CLIPBOARD_BACKEND=fake.
std::unique_ptr<Clipboard> createClipboard(QObject *parent = nullptr);

} // namespace ravlo
