#pragma once

#include <core/state/Pane.h>

#include <QWidget>

#include <memory>

class QScrollArea;

namespace ravlo::settings {

class PageColumn;

// The frame of a page that does not scroll itself: a vertical scroll area filling the page
// area (no frame, the canvas showing through, the content panes' thin scroll bar) that holds the
// pane's PageColumn, stretched to the full width.
class PageFrame : public QWidget {
    Q_OBJECT
public:
    // The frame of `pane` holding `page` (none: the header alone).
    PageFrame(Pane pane, std::unique_ptr<QWidget> page, QWidget *parent = nullptr);

    PageColumn &column() const { return *column_; }
    QScrollArea &scrollArea() const { return *scroll_; }

private:
    QScrollArea *scroll_;
    PageColumn *column_;
};

} // namespace ravlo::settings
