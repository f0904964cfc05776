#pragma once

#include "../Clipboard.h"

class QMimeData;

namespace ravlo {

// The X11 clipboard through QClipboard (needs a QGuiApplication on the xcb platform). Changes
// of owner by other programs arrive as QClipboard::changed; our own writes are counted where
// they are made.
class QtClipboard final : public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject *parent = nullptr);

    quint64 changeCount() const override { return changeCount_; }
    bool isConcealed() override;
    ClipboardContents contents() override;
    quint64 writeText(const QString &text, bool concealed) override;
    void write(const ClipboardContents &contents) override;
    void clear() override;

private:
    void replace(QMimeData *data);
    void otherProgramChanged();
    // The data of `format` in the current content, read without noticing a request.
    QByteArray dataOf(const QMimeData *data, const QString &format) const;

    quint64 changeCount_ = 0;
    bool writing_ = false;
};

} // namespace ravlo
