#pragma once

#include <core/state/Pane.h>

#include <QWidget>

#include <memory>

namespace ravlo::ui {
class PaneHeader;
}

namespace ravlo::settings {

// A pane's page as the frame sets it: a column at most kMaxWidth wide at the leading side,
// padded kSide beside, kTop above and kBottom below, holding the pane's header (PaneHeader with
// its title and subtitle; only for a pane with a subtitle) and, kSpacing under it, the page.
//
// The page spans the column widened on each side by Card::shadowMargins(), the room its cards'
// shadows take: its own contents stand that far in (as the row kit's sections and the Commands
// page do), so that its cards line up with the header's text. Its height follows its width
// (heightForWidth, else its size hint), and so does the column's.
class PageColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 740;
    static constexpr int kSide = 44;
    static constexpr int kTop = 46;
    static constexpr int kBottom = 44;
    static constexpr int kSpacing = 30;

    explicit PageColumn(Pane pane, QWidget *parent = nullptr);
    ~PageColumn() override;

    Pane pane() const { return pane_; }
    // The header; null for a pane without a subtitle.
    ui::PaneHeader *header() const { return header_; }
    // The page; null while there is none (the header stands alone).
    QWidget *page() const { return page_; }
    // Takes `page` as its child.
    void setPage(std::unique_ptr<QWidget> page);
    // The column's rectangle at the width of `width`.
    QRect columnAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Places the header and the page for `width` when `place`; answers the height they take.
    int arrange(int width, bool place) const;

    Pane pane_;
    ui::PaneHeader *header_ = nullptr;
    QWidget *page_ = nullptr;
};

} // namespace ravlo::settings
