#pragma once

#include <QMimeData>

#include <functional>

namespace ravlo {

// Clipboard data that tells when another program asks for its text. On X11 the owner of the
// clipboard serves every paste itself: the pasting program asks, Qt calls retrieveData() with
// the asked format, and the answer goes out. A request for a text format is noticed through
// `onTextRequest`, called on the GUI thread while Qt answers (so it must not replace the
// clipboard there and then).
class RequestNoticingMimeData final : public QMimeData {
    Q_OBJECT
public:
    explicit RequestNoticingMimeData(std::function<void()> onTextRequest);

    // The stored data of `format`, without noticing a request (for our own reads).
    QByteArray storedData(const QString &format) const;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::function<void()> onTextRequest_;
};

} // namespace ravlo
