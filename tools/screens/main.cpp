// Draws every view of the interface in each of its states to PNG files, offscreen (or on any Qt
// platform chosen with QT_QPA_PLATFORM), with the fonts pinned: 96 dpi, scale 1.
//
//   screens OUT_DIR [FILTER]      draw every shot whose file name contains FILTER
//   screens --list                print the file names
//   screens --same-as DIR         draw every shot and compare it with DIR's picture of it, pixel
//                                 for pixel (the same views drawn on another Qt platform); shots
//                                 of Qt's stock widgets are left out
#include "Screens.h"

#include <testing/TestHome.h>
#include <testing/WaitUntil.h>
#include <ui/motion/UiClock.h>
#include <ui/testing/Pointer.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ravlo::screens {
namespace {

std::vector<Book::Chapter> &chapterList()
{
    static std::vector<Book::Chapter> list;
    return list;
}

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

struct Look {
    const char *suffix;
    bool dark;
};

QString fileName(const Shot &shot, const Look &look)
{
    QString name = shot.view + QLatin1Char('-') + shot.state;
    if (shot.bothLooks)
        name += QLatin1Char('-') + QLatin1String(look.suffix);
    return name + QStringLiteral(".png");
}

// The shot's widget, drawn on the canvas colour with its padding around it.
QImage draw(const Shot &shot, bool dark)
{
    ManualClock clock;
    ui::installUiClock(clock);
    ui::ThemeMode::setSystemDark(dark);
    Stage stage(clock);
    std::unique_ptr<QWidget> widget = shot.make(stage);
    widget->ensurePolished();
    if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized))
        widget->resize(widget->sizeHint().expandedTo(QSize(1, 1)));
    settle();
    const int pad = shot.padding;
    QImage image(widget->size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    image.fill(ui::Palette::canvas.on(widget.get()));
    widget->render(&image, QPoint(pad, pad), QRegion(), QWidget::DrawChildren);
    widget.reset();
    settle();
    ui::installUiClock(Clock::system());
    return image;
}

} // namespace

bool waitFor(const std::function<bool()> &done)
{
    if (waitUntil(done, std::chrono::minutes(2)))
        return true;
    QTextStream(stderr) << "screens: a shot gave up waiting for what it shows, after two minutes\n";
    return false;
}

bool Book::enlist(Chapter chapter)
{
    chapterList().push_back(chapter);
    return true;
}

const std::vector<Book::Chapter> &Book::chapters()
{
    return chapterList();
}

void Stage::advance(double seconds)
{
    settle();
    clock_.advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
    settle();
}

void Stage::hover(QWidget *widget)
{
    hover(widget, QRectF(widget->rect()).center());
}

void Stage::hover(QWidget *widget, QPointF local)
{
    ui::testing::pointerEnter(*widget, local);
    advance(2);
}

void Stage::press(QWidget *widget)
{
    hover(widget);
    ui::testing::mouseDown(*widget);
    advance(2);
}

// The display has no part in a picture. The user's pointer may rest where a shot's window opens,
// and its moves would hover rows and buttons the shot did not ask for: its events from the window
// system are dropped (the shots' own pointer events are sent, not spontaneous), and the pointer is
// parked in the screen's far corner, so that no widget shown under it is told the pointer
// entered. And no window is mapped (below).
class OffTheDisplay final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Windows are shown but never mapped: on a real display the window system would expose
        // them at its own time, and views that animate only while seen would draw at a moment
        // of its choosing. (A window is polished on its way to the screen, before it is mapped.)
        if (event->type() == QEvent::Polish)
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
                widget->setAttribute(Qt::WA_DontShowOnScreen);
        if (event->spontaneous()) {
            switch (event->type()) {
            case QEvent::Enter:
            case QEvent::Leave:
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
            case QEvent::HoverLeave:
            case QEvent::Wheel:
                return true;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void parkThePointer()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        QCursor::setPos(screen, screen->geometry().bottomRight());
}

// The views keep files while they are drawn (the account's keychain owner, for one): in the test
// run's temporary home when scripts/test runs the tool, checked as every test's is, else in a
// temporary home made here, `own`, so that drawing never writes into the user's folders. False
// when the test run's home is not a temporary one.
bool keepToATemporaryHome(std::unique_ptr<QTemporaryDir> &own)
{
    using namespace ravlo::testing;
    const Environment environment = homeEnvironment();
    if (environment.count(kTestHomeVariable)) {
        const auto problem = testHomeProblem(environment);
        if (problem)
            std::fprintf(stderr, "screens: %s\n", testHomeRefusal(*problem).c_str());
        return !problem;
    }
    own = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ravlo-screens-XXXXXX"));
    if (!own->isValid()) {
        std::fprintf(stderr, "screens: cannot make a temporary home: %s\n", qPrintable(own->errorString()));
        return false;
    }
    const std::pair<const char *, const char *> folders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_STATE_HOME", "/.local/state"},
    };
    for (const auto &[variable, below] : folders)
        qputenv(variable, QFile::encodeName(own->path() + QLatin1String(below)));
    return true;
}

} // namespace ravlo::screens

int main(int argc, char **argv)
{
    std::unique_ptr<QTemporaryDir> ownHome;
    if (!ravlo::screens::keepToATemporaryHome(ownHome))
        return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    // The X display's platform finds application icons in the hicolor theme of the XDG data
    // folders; the offscreen platform knows no theme. Both draw from the same one here.
    if (QIcon::themeName().isEmpty()) {
        QStringList paths;
        for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            paths << folder + QStringLiteral("/icons");
        QIcon::setThemeSearchPaths(paths + QIcon::themeSearchPaths());
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ravlo::screens::OffTheDisplay offTheDisplay;
    app.installEventFilter(&offTheDisplay);
    ravlo::screens::parkThePointer();
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        err << "usage: screens OUT_DIR [FILTER] | screens --list\n";
        return 2;
    }

    using namespace ravlo::screens;
    Book book;
    for (Book::Chapter chapter : Book::chapters())
        chapter(book);
    const Look looks[] = {{"day", false}, {"night", true}};

    const bool list = args[0] == QLatin1String("--list");
    const bool compare = args[0] == QLatin1String("--same-as");
    if (compare && args.size() < 2) {
        err << "usage: screens --same-as DIR\n";
        return 2;
    }
    const QString filter = compare ? QString() : args.value(1);
    QDir dir(compare ? args[1] : args[0]);
    if (!list && !compare && !dir.mkpath(QStringLiteral("."))) {
        err << "screens: cannot make the folder " << args[0] << "\n";
        return 1;
    }
    int written = 0;
    int differing = 0;
    for (const Shot &shot : book.shots()) {
        for (const Look &look : looks) {
            if (!shot.bothLooks && look.dark)
                continue;
            const QString name = fileName(shot, look);
            if ((!filter.isEmpty() && !name.contains(filter)) || (compare && !shot.platformNeutral))
                continue;
            if (list) {
                out << name << "\n";
                continue;
            }
            const QImage image = draw(shot, shot.bothLooks && look.dark);
            if (compare) {
                const QImage reference(dir.filePath(name));
                if (reference.isNull()) {
                    err << "screens: no picture " << dir.filePath(name) << " to compare with\n";
                    ++differing;
                } else if (reference.convertToFormat(image.format()) != image) {
                    err << "screens: " << name << " differs from " << dir.filePath(name) << "\n";
                    ++differing;
                }
                ++written;
                continue;
            }
            if (!image.save(dir.filePath(name))) {
                err << "screens: cannot write " << dir.filePath(name) << "\n";
                return 1;
            }
            ++written;
        }
    }
    if (compare) {
        out << "screens: " << written - differing << " of " << written << " pictures the same as " << dir.absolutePath()
            << "\n";
        return differing == 0 ? 0 : 1;
    }
    if (!list)
        out << "screens: wrote " << written << " pictures to " << dir.absolutePath() << "\n";
    return 0;
}
