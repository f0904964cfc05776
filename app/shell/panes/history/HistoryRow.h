#pragma once

#include <core/state/HistoryEntry.h>

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

class QLabel;

namespace ravlo {
class Clipboard;
class Clock;
} // namespace ravlo

namespace ravlo::ui {
class Tag;
class TextBlock;
class TonalButton;
class InkButton;
} // namespace ravlo::ui

namespace ravlo::shell {

class CopyButton;
class DraftEditor;

// One dictation of the History pane: 18 points inside its sides and 14 above and below, in
// Palette::raised while open. Its main line (14 apart, aligned to the top) holds the
// application's icon (32 points), the text (Typo::body in Palette::ink, two lines while closed,
// all of them, selectable, while open) or, under correction, the draft's editor, the meta line under it
// (Typo::caption, Palette::ink3, 6 apart: the application and "·" when known, the time, "·", the
// latency, and the "Corrected" tag for an edited entry) and, unless under correction, a chevron
// that points up while open. While open, an action line 12 below it, 46 in: copy, "Correct a
// word" and "Remove"; under correction: "Save correction", "Cancel" and the learning hint.
//
// A recording the engine has not transcribed (HistoryEntry::recording) has no text yet and does
// not open: it says so in Palette::ink3 beside the "Not transcribed" tag, and its action line is
// always there, with "Retry" (or, while the retry is under way, the "Transcribing…" tag) and the
// note of how few recordings are kept.
//
// The row only shows: a click anywhere outside its buttons and editor emits clicked(), and the
// buttons emit the requests below; the owner decides. Every text is outside text, drawn plain.
// `clock` and `clipboard` must outlive the row. GUI thread only.
class HistoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 18;
    static constexpr int kVerticalPadding = 14;
    static constexpr int kIconSize = 32;
    static constexpr int kActionInset = 46;
    static constexpr int kClosedLines = 2;
    static constexpr double kCardRadius = 16;

    struct Look {
        bool open = false;
        bool editing = false;
        QString draft; // the editor's text, while editing
        // The first and the last row of their card: the open fill follows the card's corners there.
        bool first = false;
        bool last = false;

        friend bool operator==(const Look &, const Look &) = default;
    };

    HistoryRow(const HistoryEntry &entry, const Look &look, const QTimeZone &zone, const QLocale &locale, Clock &clock,
               Clipboard &clipboard, QWidget *parent = nullptr);

    const HistoryEntry &entry() const { return entry_; }
    const Look &look() const { return look_; }
    bool isOpen() const { return look_.open; }
    bool isEditing() const { return look_.editing; }

    // The parts; null when the row's state does not show them.
    // The closed row's text (two lines at most), and the open row's (whole, selectable).
    ui::TextBlock *textBlock() const { return text_; }
    QLabel *openText() const { return openText_; }
    DraftEditor *draftEditor() const { return editor_; }
    ui::Tag *correctedTag() const { return tag_; }
    CopyButton *copyButton() const { return copy_; }
    ui::TonalButton *correctButton() const { return correct_; }
    ui::TonalButton *removeButton() const { return remove_; }
    ui::InkButton *saveButton() const { return save_; }
    ui::TonalButton *cancelButton() const { return cancel_; }
    // A recording's "Retry", and its tag ("Not transcribed") and the tag of its retry under way.
    ui::InkButton *retryButton() const { return retry_; }
    ui::Tag *recordingTag() const { return recordingTag_; }
    ui::Tag *retryingTag() const { return retryingTag_; }

    static inline const QString kNotTranscribedText = QStringLiteral("The engine couldn't transcribe this recording.");
    // The line of buttons under an open row or a row under correction.
    QWidget *actionLine() const { return actionLine_; }
    // The meta line's texts, in order (the tag not included).
    QStringList metaParts() const { return metaParts_; }

signals:
    void clicked();
    void correctRequested();
    void removeRequested();
    void saveRequested();
    void cancelRequested();
    void retryRequested();
    void draftEdited(const QString &draft);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *makeMainLine(const QTimeZone &zone, const QLocale &locale);
    QWidget *makeMetaLine(const QTimeZone &zone, const QLocale &locale);
    QWidget *makeActions(Clock &clock, Clipboard &clipboard);
    QWidget *makeEditActions();
    QWidget *makeRecordingActions();

    HistoryEntry entry_;
    Look look_;
    QStringList metaParts_;
    QWidget *chevron_ = nullptr;
    ui::TextBlock *text_ = nullptr;
    QLabel *openText_ = nullptr;
    DraftEditor *editor_ = nullptr;
    ui::Tag *tag_ = nullptr;
    CopyButton *copy_ = nullptr;
    ui::TonalButton *correct_ = nullptr;
    ui::TonalButton *remove_ = nullptr;
    ui::InkButton *save_ = nullptr;
    ui::TonalButton *cancel_ = nullptr;
    ui::InkButton *retry_ = nullptr;
    ui::Tag *recordingTag_ = nullptr;
    ui::Tag *retryingTag_ = nullptr;
    QWidget *actionLine_ = nullptr;
    bool pressed_ = false;
};

} // namespace ravlo::shell
