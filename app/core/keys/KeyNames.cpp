/*
 * Turns a key code into display text by trying the fixed tables first, then the installed keyboard
 * layout, and last a numbered text. The tables are built on first use and not changed afterwards.
 * The state that does change is one guarded pointer, which setLayout() replaces and layoutName()
 * reads on each lookup, so a new layout takes effect without clearing anything.
 */
#include "KeyNames.h"

#include "keys/Keys.h"

#include <QHash>
#include <QPointer>

#include <optional>
#include <utility>

namespace ravlo::KeyNames {
namespace {

using Table = QHash<quint16, QString>;

Table makeTable(std::initializer_list<std::pair<quint16, const char *>> entries)
{
    Table table;
    // insert() replaces an existing entry, so a code listed twice would silently take the later
    // name.
    for (const auto &[code, name] : entries)
        table.insert(code, QString::fromUtf8(name));
    return table;
}

// Keys named for what they do.
const Table &special()
{
    static const Table table = makeTable({
        {49, "Space"},    {36, "Return"},     {48, "Tab"},   {53, "Esc"},  {51, "Delete"}, {117, "⌦"},
        {123, "←"},       {124, "→"},         {126, "↑"},    {125, "↓"},   {115, "Home"},  {119, "End"},
        {116, "Page Up"}, {121, "Page Down"}, {76, "Enter"}, {122, "F1"},  {120, "F2"},    {99, "F3"},
        {118, "F4"},      {96, "F5"},         {97, "F6"},    {98, "F7"},   {100, "F8"},    {101, "F9"},
        {109, "F10"},     {103, "F11"},       {111, "F12"},  {105, "F13"}, {107, "F14"},   {113, "F15"},
        {106, "F16"},     {64, "F17"},        {79, "F18"},   {80, "F19"},  {90, "F20"},
    });
    return table;
}

// The character keys by their position on the US layout, named by the character printed on
// that key (letters in capitals).
const Table &ansi()
{
    static const Table table = makeTable({
        {0, "A"},  {11, "B"}, {8, "C"},  {2, "D"},  {14, "E"}, {3, "F"},   {5, "G"},  {4, "H"},  {34, "I"}, {38, "J"},
        {40, "K"}, {37, "L"}, {46, "M"}, {45, "N"}, {31, "O"}, {35, "P"},  {12, "Q"}, {15, "R"}, {1, "S"},  {17, "T"},
        {32, "U"}, {9, "V"},  {13, "W"}, {7, "X"},  {16, "Y"}, {6, "Z"},   {29, "0"}, {18, "1"}, {19, "2"}, {20, "3"},
        {21, "4"}, {23, "5"}, {22, "6"}, {26, "7"}, {28, "8"}, {25, "9"},  {27, "-"}, {24, "="}, {33, "["}, {30, "]"},
        {41, ";"}, {39, "'"}, {43, ","}, {47, "."}, {44, "/"}, {42, "\\"}, {50, "`"},
    });
    return table;
}

QPointer<const Keys> &layoutSource()
{
    // A QPointer turns null when the object it watches is destroyed, so layoutName() then behaves
    // as if no layout had been set.
    static QPointer<const Keys> keys;
    return keys;
}

// The name the current keyboard layout gives the key, in upper case; none without a layout
// or when the layout gives the key no character.
std::optional<QString> layoutName(quint16 code)
{
    const Keys *keys = layoutSource().data();
    if (!keys)
        return std::nullopt;
    const std::optional<QString> name = keys->layoutName(code);
    // An empty name counts as none, so that name() goes on to its numbered text instead of showing
    // a blank.
    if (!name || name->isEmpty())
        return std::nullopt;
    return name->toUpper();
}

} // namespace

QString name(quint16 code)
{
    // The fixed tables come before the layout, so code 0 reads "A" whatever the layout would print
    // there.
    if (const auto found = special().constFind(code); found != special().cend())
        return *found;
    if (const auto found = ansi().constFind(code); found != ansi().cend())
        return *found;
    if (const auto name = layoutName(code))
        return *name;
    return QStringLiteral("Key ") + QString::number(code);
}

const QSet<quint16> &functionKeys()
{
    // These are the codes that special() names F1 to F20; keep both lists in step, because
    // Trigger::problem() accepts exactly these codes without Super, Alt or Ctrl.
    static const QSet<quint16> keys{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    return keys;
}

void setLayout(const Keys *keys)
{
    layoutSource() = keys;
}

} // namespace ravlo::KeyNames
