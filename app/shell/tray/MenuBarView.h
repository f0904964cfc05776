#pragma once

#include "MenuBarLook.h"
#include "PanelFacts.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace ravlo {
class Clipboard;
class Clock;
} // namespace ravlo

namespace ravlo::ui {
class AuraOrb;
class BlurFadeTransition;
class GroupTitle;
class IconButton;
class InkButton;
class LinkButton;
class Stat;
class TextBlock;
class TextButton;
class TonalButton;
} // namespace ravlo::ui

namespace ravlo::shell {

class HeaderTitle;
class LearnedRow;
class OpenAppButton;
class RecentRow;
class RoundedFill;

// The tray panel's content: what MenuBarLook decides for the facts it is given, 348 points wide
// on Palette::surface, as one column:
//  - the header: padded 18 beside and above and 16 below, a row 14 apart, vertically centred,
//    of the aura orb (38 points in a 46-point square, the look's mood), a column 4 apart of the
//    title (HeaderTitle), the line under it and the "Sign in" button (6 points more above it),
//    a flexible space of at least 8 and, while signed in, the settings button ("gearshape",
//    28 points, Ctrl+,);
//  - while signed in: the permission card, or else the fn card (10 above the figures) and
//    today's figures; the recent list 16 below them (its title row, then up to three
//    RecentRows 2 apart, or the hint); the learned-words row 8 below it; a gap of 12. The
//    cards and the figures sit 12 in from the panel's sides on rounded rectangles of radius 16
//    (Palette::goldWash for the cards, Palette::raised for the figures);
//  - the footer: a hairline across its top, padded 12 beside and 10 above and below, a row 6
//    apart of "Open RAVLO" (signed in), a flexible space, "Free …" (while a model is resident,
//    coming and going with a blur-fade) and the quit button ("power", 28 points, Ctrl+Q).
//
// The view holds no state of the application: setFacts() shows a new set of facts (a new title
// replaces the old with its transition, the orb cross-fades to a new mood, parts come and go),
// and every button asks for its action through actionRequested(); the panel carries them out.
// Its only own state is which recent row is open (opened(), empty when the view is made): a
// click on a row opens it and closes any other, a click on the open row closes it, and an
// identifier no longer among the rows shown leaves them all closed.
//
// Its height follows its content: it resizes itself to 348 × heightForWidth(348) whenever that
// changes and then emits sizeChanged(). Outside text (dictated words, application names, the
// engine's messages) is drawn as plain text. `clock` (the copy label's reset, the rows' ages)
// and `clipboard` must outlive the view. GUI thread only.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    enum class Action {
        settings,                  // the gear, Ctrl+,
        signIn,                    // "Sign in"
        openAccessibilitySettings, // "Open Accessibility settings"
        allowMicrophone,           // "Allow microphone access"
        allowAccessibility,        // "Allow accessibility access"
        useRightAlt,               // "Use right Alt"
        keyboardSettings,          // "Keyboard settings"
        history,                   // "History"
        learned,                   // the learned-words row
        openApp,                   // "Open RAVLO"
        freeModel,                 // "Free …"
        quit,                      // the power button, Ctrl+Q
    };
    Q_ENUM(Action)

    static constexpr int kWidth = 348;

    // The view of `facts`, drawn at once without transitions; `brandIcon` replaces the
    // application's icon in "Open RAVLO" when not null (previews).
    MenuBarView(const PanelFacts &facts, Clock &clock, Clipboard &clipboard, QImage brandIcon = {},
                QWidget *parent = nullptr);
    ~MenuBarView() override;

    const PanelFacts &facts() const { return facts_; }
    const MenuBarLook &look() const { return look_; }
    void setFacts(const PanelFacts &facts);

    // The identifier of the open recent row; empty when none is open.
    const std::optional<QString> &opened() const { return opened_; }
    // What a row's click does: opens `id`'s row, or closes it when it is the open one.
    void toggle(const QString &id);

    // The recent rows shown, in order.
    QList<RecentRow *> rows() const;
    // Lays every part out now (what the posted layout requests would do) and takes the height.
    void relayout();

    QSize sizeHint() const override;

signals:
    void actionRequested(ravlo::shell::MenuBarView::Action action);
    // The view took a new size (its height follows its content).
    void sizeChanged(QSize size);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct LineKey {
        MenuBarLook::Line line;
        QString text, verb, key;
        MenuBarLook::Tone tone;
        bool operator==(const LineKey &) const = default;
    };

    void build();
    QWidget *buildHeader();
    QWidget *buildPermissionCard();
    QWidget *buildFnCard();
    QWidget *buildToday();
    QWidget *buildRecent();
    QWidget *buildLearned();
    QWidget *buildFooter();
    // `widget` inside a holder that keeps it `margins` from the panel's edges.
    QWidget *held(QWidget *widget, QMargins margins, const char *name, QWidget *parent);
    template <typename Button> Button *asking(Button *button, Action action, const char *name);

    void present(bool animated);
    void showHeader(bool animated);
    void showLine();
    void showSignedIn();
    void showRecent();
    void showFooter(bool animated);
    void takeHeight();

    PanelFacts facts_;
    MenuBarLook look_;
    Clock &clock_;
    Clipboard &clipboard_;
    QImage brandIcon_;
    std::optional<QString> opened_;

    QVBoxLayout *column_ = nullptr;
    ui::AuraOrb *orb_ = nullptr;
    HeaderTitle *title_ = nullptr;
    QVBoxLayout *headerColumn_ = nullptr;
    QWidget *line_ = nullptr;
    std::optional<LineKey> lineKey_;
    QWidget *signIn_ = nullptr;
    ui::IconButton *gear_ = nullptr;

    QWidget *section_ = nullptr;
    QWidget *permissionCard_ = nullptr;
    ui::TextBlock *staleText_ = nullptr;
    ui::TonalButton *openSettings_ = nullptr;
    ui::InkButton *allowMicrophone_ = nullptr;
    ui::InkButton *allowAccessibility_ = nullptr;
    QWidget *fnCard_ = nullptr;
    ui::TextBlock *fnText_ = nullptr;
    QWidget *today_ = nullptr;
    ui::Stat *todayWords_ = nullptr;
    ui::Stat *wordsPerMinute_ = nullptr;
    ui::LinkButton *historyLink_ = nullptr;
    QVBoxLayout *recentColumn_ = nullptr;
    QHash<QString, RecentRow *> rowsById_;
    QList<RecentRow *> rows_;
    QWidget *emptyHint_ = nullptr;
    ui::TextBlock *emptyHintText_ = nullptr;
    QWidget *learned_ = nullptr;
    LearnedRow *learnedRow_ = nullptr;

    OpenAppButton *openApp_ = nullptr;
    ui::TextButton *freeModel_ = nullptr;
    ui::BlurFadeTransition *freeTransition_ = nullptr;
    ui::IconButton *quit_ = nullptr;
};

} // namespace ravlo::shell
