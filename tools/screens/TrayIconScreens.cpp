// The tray icon in each of its looks, on a light and on a dark tray panel: every tray size at
// 1x and the 22-point icon at 2x, enlarged pixel for pixel so that a person can judge them;
// the notice shown when the desktop has no system tray, in day and night; and the icon's context
// menu as Qt draws it for an XEmbed tray, with the entries the application gives it.
#include "Screens.h"

#include "shell/tray/tests/TrayFixtures.h"

#include <engine/protocol/EngineStatus.h>
#include <shell/presence/DockMenuItem.h>
#include <shell/presence/MenuBarHiddenNotice.h>
#include <shell/presence/MenuBarPresence.h>
#include <shell/trayicon/MenuBarIcon.h>
#include <shell/trayicon/TrayIcon.h>
#include <ui/tokens/ColorPair.h>
#include <ui/tokens/ThemeMode.h>

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

namespace {

using ravlo::EngineStatus;
using ravlo::Permissions;
using ravlo::StrellState;
using ravlo::shell::MenuBarIcon;

// A strip of tray panel holding the icon at each size, each pixel drawn as kZoom pixels.
class TrayPanel : public QWidget {
public:
    static constexpr int kZoom = 4;
    static constexpr int kGap = 12;

    explicit TrayPanel(MenuBarIcon look) : look_(std::move(look))
    {
        int width = kGap;
        for (const int side : MenuBarIcon::kSides)
            width += side * kZoom + kGap;
        width += 22 * kZoom + kGap; // the 22-point icon at 2x
        resize(width, 32 * kZoom + 2 * kGap);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = ravlo::ui::ThemeMode::isDark(this);
        QPainter painter(this);
        painter.fillRect(rect(), dark ? ravlo::ui::rgb(0x1F1F22) : ravlo::ui::rgb(0xE9E9E6));
        int x = kGap;
        const auto place = [&](int side, qreal ratio) {
            const QImage image = look_.image(side, ratio, dark);
            const QRect target(x, (height() - side * kZoom) / 2, side * kZoom, side * kZoom);
            painter.drawImage(target, image); // nearest pixel: no smoothing asked for
            x += side * kZoom + kGap;
        };
        for (const int side : MenuBarIcon::kSides)
            place(side, 1);
        place(22, 2);
    }

private:
    MenuBarIcon look_;
};

// The tray icon's context menu, opened as a right click opens it, drawn as it shows: a tray
// icon over a state on fakes whose menu items are the entries of `first` and the three windows.
class OpenTrayMenu : public QWidget {
public:
    OpenTrayMenu(ravlo::screens::Stage &stage, const QString &first)
        : state_(stage.clock()), icon_(*state_, [](const QString &) {})
    {
        icon_.setMenuItems([first](QObject *parent) {
            auto *separator = new QAction(parent);
            separator->setSeparator(true);
            const auto item = [parent](const QString &title) {
                return new ravlo::shell::DockMenuItem(title, {}, parent);
            };
            return QList<QAction *>{item(first), separator, item(QStringLiteral("Settings…")),
                                    item(QStringLiteral("Dictation History")), item(QStringLiteral("Learned Words"))};
        });
        QMenu &menu = *icon_.findChild<QSystemTrayIcon *>()->contextMenu();
        emit menu.aboutToShow();
        menu.ensurePolished();
        menu.adjustSize();
        menu_ = menu.grab();
        resize(menu_.size());
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, 0, menu_); }

private:
    ravlo::shell::testing::TrayState state_;
    ravlo::shell::TrayIcon icon_;
    QPixmap menu_;
};

struct Look {
    const char *state;
    Permissions permissions;
    StrellState strell;
    bool ready;
};

RAVLO_SCREENS(trayIconScreens)
{
    const Permissions granted{true, true, false};
    const Look looks[] = {
        {"needs-permission", {true, false, false}, StrellState::listening(), true},
        {"error", granted, StrellState::error(QStringLiteral("Microphone unavailable")), true},
        {"idle-ready", granted, StrellState::idle(), true},
        {"idle-starting", granted, StrellState::idle(), false},
        {"announcing-ready", granted, StrellState::announcing(QStringLiteral("Ready")), true},
        {"announcing-starting", granted, StrellState::announcing(QStringLiteral("Ready")), false},
        {"listening", granted, StrellState::listening(), true},
        {"speaking", granted, StrellState::speaking(), true},
        {"preparing", granted, StrellState::preparing(), true},
        {"transcribing", granted, StrellState::transcribing(), true},
        {"inserting", granted, StrellState::inserting(), true},
    };
    for (const Look &look : looks) {
        const MenuBarIcon icon = MenuBarIcon::of(look.permissions, look.strell, EngineStatus{.ready = look.ready},
                                                 QStringLiteral("Hold right Ctrl"));
        book.add(ravlo::screens::Shot{QStringLiteral("trayicon"), QString::fromLatin1(look.state),
                                      [icon](ravlo::screens::Stage &) { return std::make_unique<TrayPanel>(icon); },
                                      true, 0});
    }

    const struct {
        const char *state;
        const char *hotkey;
    } notices[] = {
        {"hold", "Hold right Ctrl"},
        {"long-key", "Double-tap right Ctrl+Alt+Shift+Super+Print"},
    };
    for (const auto &notice : notices) {
        const QString hotkey = QString::fromUtf8(notice.hotkey);
        book.add(QStringLiteral("hidden-icon-notice"), QString::fromLatin1(notice.state),
                 [hotkey](ravlo::screens::Stage &) {
                     return std::make_unique<ravlo::shell::MenuBarHiddenNotice>(
                         hotkey, ravlo::shell::MenuBarPresence::advice(), [] {}, [] {});
                 });
    }

    const struct {
        const char *state;
        const char *first;
    } menus[] = {
        {"setting-up", "Finish setting up…"},
        {"set-up", "Open RAVLO"},
    };
    for (const auto &menu : menus) {
        const QString first = QString::fromUtf8(menu.first);
        book.add(QStringLiteral("traymenu"), QString::fromLatin1(menu.state),
                 [first](ravlo::screens::Stage &stage) { return std::make_unique<OpenTrayMenu>(stage, first); });
    }
}

} // namespace
