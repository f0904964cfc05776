#pragma once

#include "../Clipboard.h"

#include <memory>

class QMimeData;

namespace ravlo {

class SelectionGuard;

// An X11 selection through QClipboard (needs a QGuiApplication on the xcb platform): the
// clipboard, which owns a second object for the primary selection. Changes of owner by other
// programs arrive as QClipboard::changed; our own writes are counted where they are made. A
// secret text is kept from every program but the one in front by a SelectionGuard, armed from
// its write until the next change.
class QtClipboard final : public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject *parent = nullptr);
    ~QtClipboard() override;

    QtClipboard *primarySelection() override { return primary_; }
    quint64 changeCount() const override { return changeCount_; }
    bool isConcealed() override;
    ClipboardContents contents() override;
    quint64 writeText(const QString &text, bool concealed) override;
    quint64 writeSecretText(const QString &text) override;
    void write(const ClipboardContents &contents) override;
    void clear() override;

private:
    enum class Selection : quint8 { clipboard, primary };
    QtClipboard(Selection selection, QObject *parent);

    const QMimeData *current() const;
    void replace(QMimeData *data);
    void otherProgramChanged();
    // The data of `format` in the current content, read without noticing a request.
    QByteArray dataOf(const QMimeData *data, const QString &format) const;

    const Selection selection_;
    const std::unique_ptr<SelectionGuard> guard_;
    QtClipboard *primary_ = nullptr; // a child, for the clipboard only
    quint64 changeCount_ = 0;
    bool writing_ = false;
};

} // namespace ravlo
