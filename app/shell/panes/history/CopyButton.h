#pragma once

#include <ui/widgets/buttons/InkButton.h>

#include <QString>

namespace ravlo {
class Clipboard;
class Clock;
} // namespace ravlo

namespace ravlo::shell {

// The History pane's copy button: an ink button (not large) labelled "Copy". A press puts
// `text` on `clipboard` as plain text and reads "Copied" until 1.4 s after that press, on
// `clock`. Every press schedules its own reset, so a second press within the 1.4 s does not
// extend it: the label is back to "Copy" 1.4 s after the first. `clock` and `clipboard` must
// outlive the button; a reset due after the button is gone is dropped. GUI thread only.
class CopyButton : public ui::InkButton {
    Q_OBJECT
public:
    static constexpr int kCopiedMs = 1400;

    CopyButton(const QString &text, Clock &clock, Clipboard &clipboard, QWidget *parent = nullptr);

    const QString &copiedText() const { return text_; }
    bool isCopied() const { return copied_; }

private:
    void copy();
    void setCopied(bool copied);

    QString text_;
    Clock &clock_;
    Clipboard &clipboard_;
    bool copied_ = false;
};

} // namespace ravlo::shell
