#pragma once

#include "../Clipboard.h"

#include <QStringList>

#include <optional>

namespace ravlo {

// A scripted clipboard for tests, with a scripted primary selection of its own. The test plays
// the user (who copies, or selects text) and the target application (which asks for the text);
// writes of the code under test are recorded.
class FakeClipboard final : public Clipboard {
    Q_OBJECT
public:
    explicit FakeClipboard(QObject *parent = nullptr);

    // --- scripting ---
    // Another program took the clipboard with `contents`.
    void userCopies(ClipboardContents contents);
    // The target application, whose window has the focus, asks for the text and is answered at
    // once. textRequested(), for the write of ours that the clipboard holds now (if any), comes
    // later through the event loop, as the X11 clipboard's does: whatever happens before the
    // loop runs again (the user copying, another write) comes before the notice.
    void targetRequestsText();
    // Another program, without the focus, asks for the text: what it gets (none: refused, for
    // a secret text). A request answered is noticed as targetRequestsText()'s is.
    std::optional<QString> otherProgramRequestsText();

    // --- inspection ---
    // The contents now, without any request counted.
    const ClipboardContents &held() const { return contents_; }
    // "text <text> concealed|plain", "secret <text>", "write <n formats>", "clear", in order.
    const QStringList &writes() const { return writes_; }

    // --- Clipboard ---
    FakeClipboard *primarySelection() override { return primary_; }
    quint64 changeCount() const override { return changeCount_; }
    bool isConcealed() override;
    ClipboardContents contents() override { return contents_; }
    quint64 writeText(const QString &text, bool concealed) override;
    quint64 writeSecretText(const QString &text) override;
    void write(const ClipboardContents &contents) override;
    void clear() override;

private:
    struct PrimaryTag {};
    FakeClipboard(PrimaryTag, QObject *parent);

    enum class Marking : quint8 { plain, concealed, secret };
    // Holds `text` as our write, recorded as `record`.
    quint64 hold(const QString &text, Marking marking, const QString &record);
    void bump();
    // Posts textRequested() for our write that the clipboard holds now (if any).
    void noticeRequest();

    FakeClipboard *primary_ = nullptr; // a child, for the clipboard only
    ClipboardContents contents_;
    quint64 changeCount_ = 0;
    quint64 ourText_ = 0; // change count of our text write the clipboard still holds; 0: none
    bool secret_ = false; // that write is a secret text
    QStringList writes_;
};

} // namespace ravlo
