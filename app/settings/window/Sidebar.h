#pragma once

#include <core/state/Pane.h>

#include <QRectF>
#include <QWidget>

#include <map>
#include <optional>

namespace ravlo {
class AppState;
class Vocabulary;
} // namespace ravlo

namespace ravlo::ui {
class MotionValue;
}

namespace ravlo::settings {

class ReadinessFooter;
class SidebarRow;

// The main window's sidebar, kWidth wide on the raised colour, with a hairline of 0.5 along its
// trailing edge. A column, 2 apart, padded 12 beside, 10 at the top and 12 at the bottom: a band
// of 30 for the window's buttons, the brand (mark 26 and word 14, not tinted, 10 apart, padded 10
// beside and 16 below), a row for each content pane, the heading "Settings" (caption strong,
// third ink, padded 12 beside, 20 above and 6 below), a row for each settings pane, flexible room
// and the readiness footer.
//
// One selection background (the surface colour, corner radius 10, a shadow of black at 6 %,
// radius 4, 1 down) lies under the selected row; setPane() moves it, gliding along Motion::pane
// when animated. The row under the pointer is hovered(): a row the pointer enters becomes it,
// and a row the pointer leaves clears it only while it still names that row, so a quick move from
// row to row never leaves two rows lit. The Your-words row carries a count badge of the noted
// words while there are any.
//
// A click on a row asks for its pane with selected(); the sidebar itself changes nothing until
// setPane(). `state` and `vocabulary` must outlive it. GUI thread only.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 244;
    static constexpr int kSideInset = 12;
    static constexpr int kTopInset = 10;
    static constexpr int kBottomInset = 12;
    static constexpr int kSpacing = 2;
    static constexpr int kBand = 30;
    static constexpr double kMarkSize = 26;
    static constexpr double kWordmarkSize = 14;
    static constexpr double kSelectionShadowOpacity = 0.06;

    Sidebar(const AppState &state, const Vocabulary &vocabulary, Pane pane, QWidget *parent = nullptr);
    ~Sidebar() override;

    // The tooltip of the count badge.
    static QString badgeToolTip();

    Pane pane() const { return pane_; }
    // Selects `pane`'s row; the selection background glides there when `animated`, else it is
    // there at once.
    void setPane(Pane pane, bool animated);
    std::optional<Pane> hovered() const { return hovered_; }

    SidebarRow *row(Pane pane) const;
    ReadinessFooter &footer() const { return *footer_; }
    QWidget &brand() const { return *brand_; }
    // Where the selection background is drawn now, and where the heading's text is.
    QRectF selectionRect() const;
    QRectF headingRect() const;
    bool isGliding() const;

    static QFont headingFont();

    QSize sizeHint() const override;

signals:
    void selected(ravlo::Pane pane);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeBrand();
    SidebarRow *makeRow(Pane pane);
    void rowEntered(Pane pane);
    void rowLeft(Pane pane);
    void followCandidates();

    const Vocabulary &vocabulary_;
    Pane pane_;
    std::optional<Pane> hovered_;
    std::map<Pane, SidebarRow *> rows_;
    QWidget *brand_ = nullptr;
    QWidget *heading_ = nullptr;
    ReadinessFooter *footer_ = nullptr;
    // The glide: from `glideFrom_` to the selected row, 0 … 1.
    ui::MotionValue *glide_;
    QRectF glideFrom_;
};

} // namespace ravlo::settings
