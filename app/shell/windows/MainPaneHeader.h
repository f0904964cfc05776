#pragma once

#include <core/state/Pane.h>

#include <QWidget>

#include <memory>

namespace ravlo {
class AppState;
}

namespace ravlo::ui {
class PaneHeader;
}

namespace ravlo::shell {

// The heading of one pane of the main window on the canvas: the pane's title and subtitle
// (PaneHeader) at the page's top leading corner, 46 from the top, 44 from the sides and at most
// kMaxWidth wide. following() makes one that shows the state's mainPane as it changes.
class MainPaneHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 740;

    explicit MainPaneHeader(Pane pane, QWidget *parent = nullptr);

    // A header of `state.mainPane`, changing with every mainPaneChanged(). `state` must outlive
    // the connection, or the header (the connection ends with whichever goes first).
    static std::unique_ptr<MainPaneHeader> following(const AppState &state);

    Pane pane() const { return pane_; }
    void setPane(Pane pane);
    const ui::PaneHeader &header() const { return *header_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Pane pane_;
    ui::PaneHeader *header_;
};

} // namespace ravlo::shell
