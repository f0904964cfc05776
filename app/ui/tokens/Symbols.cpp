#include "Symbols.h"

#include "Typo.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace ravlo::ui {
namespace {

const QLoggingCategory &uiLog()
{
    static const QLoggingCategory category("ravlo.ui");
    return category;
}

constexpr char16_t kFamily[] = u"Material Icons";

struct Symbol {
    std::u16string_view name; // the system symbol name the views use
    char16_t glyph;           // its Material Icons code point (all lie in the private use area)
};

// Sorted by name, for a binary search. Each comment names the Material Icons glyph. Where the
// font has no twin, the nearest look-alike stands in: one weight for a symbol's outline and
// filled forms ("lock" has an outline twin, "key" has none), the keyboard for "command" (Linux
// keyboards have no Command key), the backspace key for "eraser", the north-west arrow of the
// escape sign for "escape".
constexpr std::array kSymbols{
    Symbol{u"apple.logo", 0xea80},                    // apple
    Symbol{u"arrow.counterclockwise", 0xe042},        // replay
    Symbol{u"arrow.down.circle.fill", 0xf181},        // arrow_circle_down
    Symbol{u"arrow.right", 0xe5c8},                   // arrow_forward
    Symbol{u"arrow.turn.down.right", 0xe5da},         // subdirectory_arrow_right
    Symbol{u"arrow.uturn.backward", 0xe166},          // undo
    Symbol{u"battery.50", 0xebdd},                    // battery_3_bar
    Symbol{u"bolt.fill", 0xea0b},                     // bolt
    Symbol{u"calendar", 0xe935},                      // calendar_today
    Symbol{u"character.book.closed.fill", 0xe865},    // book
    Symbol{u"character.cursor.ibeam", 0xe262},        // text_fields
    Symbol{u"checkmark", 0xe5ca},                     // check
    Symbol{u"checkmark.shield.fill", 0xe8e8},         // verified_user
    Symbol{u"chevron.down", 0xe5cf},                  // expand_more
    Symbol{u"chevron.right", 0xe5cc},                 // chevron_right
    Symbol{u"chevron.up.chevron.down", 0xe5d7},       // unfold_more
    Symbol{u"clock", 0xe8b5},                         // schedule
    Symbol{u"clock.arrow.circlepath", 0xe889},        // history
    Symbol{u"command", 0xe312},                       // keyboard
    Symbol{u"doc.text.magnifyingglass", 0xe880},      // find_in_page
    Symbol{u"dock.rectangle", 0xe06c},                // call_to_action
    Symbol{u"eject.fill", 0xe8fb},                    // eject
    Symbol{u"ellipsis", 0xe5d3},                      // more_horiz
    Symbol{u"envelope.fill", 0xe0be},                 // email
    Symbol{u"eraser", 0xe14a},                        // backspace
    Symbol{u"escape", 0xf1e2},                        // north_west
    Symbol{u"exclamationmark", 0xe645},               // priority_high
    Symbol{u"exclamationmark.circle", 0xe001},        // error_outline
    Symbol{u"exclamationmark.circle.fill", 0xe000},   // error
    Symbol{u"exclamationmark.triangle.fill", 0xe002}, // warning
    Symbol{u"gearshape", 0xe8b8},                     // settings
    Symbol{u"globe", 0xe894},                         // language
    Symbol{u"hand.tap.fill", 0xe913},                 // touch_app
    Symbol{u"house", 0xe88a},                         // home
    Symbol{u"key", 0xe73c},                           // key
    Symbol{u"key.fill", 0xe73c},                      // key
    Symbol{u"lock", 0xe899},                          // lock_outline
    Symbol{u"lock.fill", 0xe897},                     // lock
    Symbol{u"lock.shield.fill", 0xe32a},              // security
    Symbol{u"magnifyingglass", 0xe8b6},               // search
    Symbol{u"memorychip", 0xe322},                    // memory
    Symbol{u"menubar.rectangle", 0xe069},             // web_asset
    Symbol{u"mic", 0xe02a},                           // mic_none
    Symbol{u"mic.circle.fill", 0xe029},               // mic
    Symbol{u"mic.fill", 0xe029},                      // mic
    Symbol{u"mic.slash.fill", 0xe02b},                // mic_off
    Symbol{u"person.crop.circle", 0xe853},            // account_circle
    Symbol{u"person.wave.2", 0xe91f},                 // record_voice_over
    Symbol{u"plus", 0xe145},                          // add
    Symbol{u"power", 0xe8ac},                         // power_settings_new
    Symbol{u"slider.horizontal.3", 0xe429},           // tune
    Symbol{u"sparkle", 0xe3e4},                       // flare
    Symbol{u"sparkles", 0xe65f},                      // auto_awesome
    Symbol{u"speaker.wave.2.fill", 0xe050},           // volume_up
    Symbol{u"stop.circle.fill", 0xef71},              // stop_circle
    Symbol{u"text.book.closed.fill", 0xea19},         // menu_book
    Symbol{u"text.bubble", 0xe0cb},                   // chat_bubble_outline
    Symbol{u"text.bubble.fill", 0xe0b7},              // chat
    Symbol{u"text.cursor", 0xe745},                   // edit_note
    Symbol{u"trash.fill", 0xe872},                    // delete
    Symbol{u"wand.and.stars", 0xe663},                // auto_fix_high
    Symbol{u"waveform", 0xe1b8},                      // graphic_eq
    Symbol{u"xmark", 0xe5cd},                         // close
};

constexpr bool byName(const Symbol &a, const Symbol &b)
{
    return a.name < b.name;
}

static_assert(std::is_sorted(kSymbols.begin(), kSymbols.end(), byName) &&
                  std::adjacent_find(kSymbols.begin(), kSymbols.end(),
                                     [](const Symbol &a, const Symbol &b) { return a.name == b.name; }) ==
                      kSymbols.end(),
              "the symbol table must be sorted by name, each name once");

const Symbol *find(QStringView name)
{
    const std::u16string_view key(name.utf16(), static_cast<std::size_t>(name.size()));
    const auto it = std::lower_bound(kSymbols.begin(), kSymbols.end(), Symbol{key, 0}, byName);
    return it != kSymbols.end() && it->name == key ? &*it : nullptr;
}

// One warning per unknown name for the life of the process: a view repaints often, and the
// log should say once which name it lacks.
void warnUnknownOnce(QStringView name)
{
    static QMutex mutex;
    static QSet<QString> warned;
    const QMutexLocker lock(&mutex);
    if (warned.contains(name.toString()))
        return;
    warned.insert(name.toString());
    qCWarning(uiLog, "no symbol named \"%s\"", qUtf8Printable(name.toString()));
}

// Without the font every glyph would come out as a box of the private use area; say so once.
void warnIfFontMissing(const QFont &font)
{
    static std::once_flag checked;
    std::call_once(checked, [&font] {
        const QString family = QFontInfo(font).family();
        if (family != QStringView(kFamily))
            qCWarning(uiLog, "the symbol font \"%s\" is not installed; symbols are drawn with \"%s\"",
                      qUtf8Printable(QStringView(kFamily).toString()), qUtf8Printable(family));
    });
}

} // namespace

QString symbolGlyph(QStringView name)
{
    const Symbol *symbol = find(name);
    return symbol ? QString(QChar(symbol->glyph)) : QString();
}

bool hasSymbol(QStringView name)
{
    return find(name) != nullptr;
}

QStringList symbolNames()
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(kSymbols.size()));
    for (const Symbol &symbol : kSymbols)
        names.append(QString::fromUtf16(symbol.name.data(), static_cast<qsizetype>(symbol.name.size())));
    return names;
}

QFont symbolFont(qreal pointSize, QFont::Weight /*weight*/)
{
    QFont font(QStringView(kFamily).toString());
    font.setPointSizeF(qtPointSize(pointSize));
    // Regular whatever the weight asked for: Qt thickens a single-weight face asked for bold,
    // which fills the counters of the filled glyphs (see Symbols.h).
    font.setWeight(QFont::Normal);
    // A code point the font lacks must not be drawn from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void drawSymbol(QPainter &painter, const QRectF &box, QStringView name, qreal pointSize, const QColor &color,
                QFont::Weight weight)
{
    const QString glyph = symbolGlyph(name);
    if (glyph.isEmpty()) {
        warnUnknownOnce(name);
        return;
    }
    const QFont font = symbolFont(pointSize, weight);
    warnIfFontMissing(font);
    // The em square lies between the ascent and the descent (Material Icons: ascent = em,
    // descent 0) and is as wide as the glyph's advance; centre that square in the box.
    const QFontMetricsF metrics(font, painter.device());
    const QPointF origin(box.center().x() - metrics.horizontalAdvance(glyph) / 2,
                         box.center().y() + (metrics.ascent() - metrics.descent()) / 2);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(origin, glyph);
    painter.restore();
}

} // namespace ravlo::ui
