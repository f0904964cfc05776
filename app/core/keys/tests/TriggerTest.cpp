/*
 * Checks Trigger, which pairs an input (a single modifier key or a key combination) with a mode,
 * and the modifier types it is built from. A trigger is followed through its stored form in both
 * directions: presets become a name, others an object, and reading repairs an unsuitable mode but
 * rejects an object without a usable key. Further tests cover the texts shown to the user and the
 * reasons for refusing an input. Those texts take key names from KeyNames, whose layout is shared
 * state, so the test that installs one also removes it.
 */
#include "core/keys/Trigger.h"

#include "core/keys/KeyNames.h"
#include "keys/fake/FakeKeys.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <optional>
#include <ostream>

namespace ravlo {

// Failure messages show the trigger in its stored form.
void PrintTo(const Trigger &trigger, std::ostream *out)
{
    *out << QJsonDocument(QJsonObject{{"t", trigger.toJson()}}).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace ravlo

using ravlo::KeyModifiers;
using ravlo::Modifier;
using ravlo::Trigger;
using Mode = Trigger::Mode;
using Keys = Trigger::Keys;

namespace {

// Parses any JSON value, scalars included, by wrapping it in an object.
QJsonValue json(const char *text)
{
    const QByteArray wrapped = QByteArray("{\"v\":") + text + "}";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // A typing mistake in a test's JSON fails here with its text, rather than going on as an
    // undefined value that reads as nullopt.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object().value("v");
}

// The compact JSON text of a value.
std::string text(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonObject{{"v", value}}).toJson(QJsonDocument::Compact);
    // Compact output has no spaces, so the prefix is 5 bytes and the closing brace 1. For the
    // value 2, the 7 bytes {"v":2} leave mid(5, 1), which is "2".
    return wrapped.mid(5, wrapped.size() - 6).toStdString(); // strip {"v": and }
}

} // namespace

TEST(Trigger, PresetsHaveTheirNamesAndStoreAsThem)
{
    struct Case {
        Trigger preset;
        const char *name;
    };
    const std::vector<Case> cases{
        {Trigger{Modifier::fn, Mode::hold}, "fn_hold"},
        {Trigger{Modifier::fn, Mode::doubleTap}, "fn_double"},
        {Trigger{Modifier::rightCommand, Mode::hold}, "rcmd_hold"},
        {Trigger{Modifier::rightOption, Mode::hold}, "ropt_hold"},
        {Trigger{Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}}, Mode::toggle}, "ctrl_opt_d"},
    };
    // An assertion rather than an expectation, because the loop uses the case index on presets and
    // a shorter list would be read past its end. The loop also fixes the order of the presets.
    ASSERT_EQ(Trigger::presets.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trigger::presets[i], c.preset);
        EXPECT_TRUE(c.preset.isPreset());
        EXPECT_EQ(c.preset.rawValue().toStdString(), c.name);
        EXPECT_EQ(Trigger::fromRawValue(c.name), c.preset);
        EXPECT_EQ(text(c.preset.toJson()), "\"" + std::string(c.name) + "\"");
    }
    // A default-constructed trigger is the same one that fromJson falls back to for unknown
    // strings.
    EXPECT_EQ(Trigger{}, Trigger::fnHold);
    // "custom" is what rawValue() gives for each trigger that is not a preset. It does not say
    // which trigger was meant, so it cannot be read back.
    EXPECT_EQ(Trigger::fromRawValue("custom"), std::nullopt);
    EXPECT_EQ(Trigger::fromRawValue(""), std::nullopt);
}

TEST(Trigger, OtherTriggersAreCustomAndStoreAsObjects)
{
    struct Case {
        Trigger trigger;
        const char *stored;
    };
    // QJsonObject writes its keys in sorted order, so the expected texts list code, mode,
    // modifiers whatever order toJson() inserts them in. The modifiers are stored as their bit
    // mask: command is 8, control with option is 1 + 2 = 3.
    const std::vector<Case> cases{
        {Trigger{Modifier::rightCommand, Mode::doubleTap}, R"({"mode":"double_tap","modifier":"rcmd"})"},
        {Trigger{Modifier::leftShift, Mode::hold}, R"({"mode":"hold","modifier":"lshift"})"},
        {Trigger{Keys{2, KeyModifiers{KeyModifiers::command}}, Mode::toggle},
         R"({"code":2,"mode":"toggle","modifiers":8})"},
        // The combination of a preset with another mode is not that preset.
        {Trigger{Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}}, Mode::hold},
         R"({"code":2,"mode":"hold","modifiers":3})"},
        {Trigger{Keys{96, KeyModifiers{}}, Mode::hold}, R"({"code":96,"mode":"hold","modifiers":0})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Being a preset depends on input and mode together: right Command is a preset with hold
        // but not with double tap.
        EXPECT_FALSE(c.trigger.isPreset());
        EXPECT_EQ(c.trigger.rawValue().toStdString(), "custom");
        EXPECT_EQ(text(c.trigger.toJson()), c.stored);
    }
}

TEST(Trigger, ReadsTheStoredForm)
{
    // Control is 1 and command is 8, so this set is the 9 in the stored forms below.
    const auto commandControl = KeyModifiers{KeyModifiers::control, KeyModifiers::command};
    struct Case {
        const char *stored;
        std::optional<Trigger> expected;
    };
    // A known modifier decides the input; otherwise the code is read, so "xyz" with code 40 still
    // gives a combination. A mode that is missing, misspelled or not allowed for the input becomes
    // hold: toggle on rcmd and double_tap on code 2 both do. Mode names are case-sensitive. The
    // limits are tested on both sides: code 65535 is read and 65536 fails, while modifiers 255 are
    // kept whole and 256 become the empty set.
    const std::vector<Case> cases{
        // Strings: a preset name, anything else the default.
        {R"("fn_double")", Trigger::fnDoubleTap},
        {R"("ctrl_opt_d")", Trigger::controlOptionD},
        {R"("custom")", Trigger::fnHold},
        {R"("")", Trigger::fnHold},
        {R"("rcmd_toggle")", Trigger::fnHold},
        // A single modifier key, with the mode it allows.
        {R"({"modifier":"fn","mode":"hold"})", Trigger::fnHold},
        {R"({"modifier":"rcmd","mode":"double_tap"})", Trigger{Modifier::rightCommand, Mode::doubleTap}},
        {R"({"modifier":"rcmd","mode":"toggle"})", Trigger{Modifier::rightCommand, Mode::hold}},
        {R"({"modifier":"lshift"})", Trigger{Modifier::leftShift, Mode::hold}},
        {R"({"modifier":"lctrl","mode":"DOUBLE_TAP"})", Trigger{Modifier::leftControl, Mode::hold}},
        {R"({"modifier":"rshift","mode":7})", Trigger{Modifier::rightShift, Mode::hold}},
        // A key combination.
        {R"({"code":2,"modifiers":8,"mode":"toggle"})",
         Trigger{Keys{2, KeyModifiers{KeyModifiers::command}}, Mode::toggle}},
        {R"({"code":2,"mode":"double_tap"})", Trigger{Keys{2, KeyModifiers{}}, Mode::hold}},
        {R"({"modifier":"xyz","code":40,"modifiers":9})", Trigger{Keys{40, commandControl}, Mode::hold}},
        {R"({"modifier":5,"code":40,"modifiers":9,"mode":"toggle"})", Trigger{Keys{40, commandControl}, Mode::toggle}},
        {R"({"code":2.0,"modifiers":9})", Trigger{Keys{2, commandControl}, Mode::hold}},
        {R"({"code":65535})", Trigger{Keys{65535, KeyModifiers{}}, Mode::hold}},
        {R"({"code":0,"modifiers":255})", Trigger{Keys{0, KeyModifiers(255)}, Mode::hold}},
        // Unreadable modifiers give the empty set, not a failure.
        {R"({"code":2,"modifiers":"8"})", Trigger{Keys{2, KeyModifiers{}}, Mode::hold}},
        {R"({"code":2,"modifiers":256})", Trigger{Keys{2, KeyModifiers{}}, Mode::hold}},
        {R"({"code":2,"modifiers":-1})", Trigger{Keys{2, KeyModifiers{}}, Mode::hold}},
        {R"({"code":2,"modifiers":1.5})", Trigger{Keys{2, KeyModifiers{}}, Mode::hold}},
        // Reading fails without a known modifier or a 16-bit key code.
        {R"({"mode":"hold"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"modifier":"xyz","modifiers":9})", std::nullopt},
        {R"({"code":65536})", std::nullopt},
        {R"({"code":-1})", std::nullopt},
        {R"({"code":2.5})", std::nullopt},
        {R"({"code":"2"})", std::nullopt},
        {R"({"code":null})", std::nullopt},
        // Neither a string nor an object.
        {"null", std::nullopt},
        {"2", std::nullopt},
        {"true", std::nullopt},
        {R"(["fn_hold"])", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Trigger::fromJson(json(c.stored)), c.expected);
    }
    // QJsonObject returns Undefined for a key that is absent. JSON text cannot spell that value,
    // so it is built directly instead of going through json().
    EXPECT_EQ(Trigger::fromJson(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

TEST(Trigger, AnObjectThatIsAPresetIsWrittenBackAsItsName)
{
    const auto read = Trigger::fromJson(json(R"({"modifier":"fn","mode":"hold"})"));
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_EQ(read, Trigger::fnHold);
    EXPECT_EQ(text(read->toJson()), R"("fn_hold")");
}

TEST(Trigger, EveryAllowedTriggerSurvivesTheStoredForm)
{
    // The pairs are built from modes(), because only allowed ones can survive. A single modifier
    // with toggle, for example, would be read back as hold and compare unequal.
    std::vector<Trigger> triggers;
    for (const Modifier modifier : ravlo::allModifiers()) {
        for (const Mode mode : Trigger::modes(modifier))
            triggers.push_back(Trigger{modifier, mode});
    }
    // Covers no modifiers, all four (1 + 2 + 4 + 8 = 15), and 0x18, whose extra bit 0x10 is no
    // modifier but must still come back from storage for the triggers to be equal.
    for (const Keys keys : {Keys{2, KeyModifiers{}}, Keys{40, KeyModifiers(15)}, Keys{65535, KeyModifiers(0x18)}}) {
        for (const Mode mode : Trigger::modes(keys))
            triggers.push_back(Trigger{keys, mode});
    }
    for (const Trigger &trigger : triggers) {
        SCOPED_TRACE(testing::PrintToString(trigger));
        EXPECT_EQ(Trigger::fromJson(trigger.toJson()), trigger);
    }
}

TEST(Trigger, ModesAllowedByEachKindOfInput)
{
    // The lists are compared in order, with hold first for both kinds. Double tap belongs to
    // single modifier keys and toggle to combinations, which is why reading a stored trigger has
    // to check the mode against its input.
    EXPECT_EQ(Trigger::modes(Modifier::rightOption), (QList<Mode>{Mode::hold, Mode::doubleTap}));
    EXPECT_EQ(Trigger::modes(Keys{2, KeyModifiers{KeyModifiers::command}}), (QList<Mode>{Mode::hold, Mode::toggle}));
}

TEST(Trigger, ModeNames)
{
    const std::vector<std::pair<Mode, const char *>> names{
        {Mode::hold, "hold"}, {Mode::doubleTap, "double_tap"}, {Mode::toggle, "toggle"}};
    for (const auto &[mode, name] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rawValue(mode).toStdString(), name);
        EXPECT_EQ(ravlo::modeFromRawValue(name), mode);
    }
    // The enumerator's spelling in the code is not the stored one, which has an underscore.
    EXPECT_EQ(ravlo::modeFromRawValue("doubleTap"), std::nullopt);
}

TEST(Modifier, TableOfKeys)
{
    struct Case {
        Modifier modifier;
        const char *raw;
        const char *label;
        quint16 keyCode;
        quint32 deviceFlag;
    };
    // The labels are the Linux ones, so fn and rightControl are both shown as "right Ctrl". They
    // remain separate modifiers with their own stored names, key codes (63 and 62) and flags, so a
    // label cannot be used to identify one. Each flag is a single bit that no other row uses.
    const std::vector<Case> cases{
        {Modifier::fn, "fn", "right Ctrl", 63, 0x800000},
        {Modifier::leftCommand, "lcmd", "left Super", 55, 0x8},
        {Modifier::rightCommand, "rcmd", "right Super", 54, 0x10},
        {Modifier::leftOption, "lopt", "left Alt", 58, 0x20},
        {Modifier::rightOption, "ropt", "right Alt", 61, 0x40},
        {Modifier::leftControl, "lctrl", "left Ctrl", 59, 0x1},
        {Modifier::rightControl, "rctrl", "right Ctrl", 62, 0x2000},
        {Modifier::leftShift, "lshift", "left Shift", 56, 0x2},
        {Modifier::rightShift, "rshift", "right Shift", 60, 0x4},
    };
    // Guards the indexing below; the loop then pins the order of allModifiers() as well as its
    // contents.
    ASSERT_EQ(ravlo::allModifiers().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(ravlo::allModifiers()[i], c.modifier);
        EXPECT_EQ(rawValue(c.modifier).toStdString(), c.raw);
        EXPECT_EQ(ravlo::modifierFromRawValue(c.raw), c.modifier);
        EXPECT_EQ(label(c.modifier).toStdString(), c.label);
        EXPECT_EQ(keyCode(c.modifier), c.keyCode);
        EXPECT_EQ(deviceFlag(c.modifier), c.deviceFlag);
    }
    // A name without its side is not accepted: there is "lcmd" and "rcmd" but no plain "cmd".
    EXPECT_EQ(ravlo::modifierFromRawValue("cmd"), std::nullopt);
    EXPECT_EQ(ravlo::modifierFromRawValue(""), std::nullopt);
}

TEST(KeyModifiers, ListSymbolsAndCarbonMask)
{
    struct Case {
        KeyModifiers modifiers;
        QList<KeyModifiers::Flag> list;
        const char *symbols;
        quint32 carbon;
    };
    // The list always runs control, option, shift, command, whatever order the set was built in.
    // The Carbon mask is the sum of its members' bits: command is 0x100 and shift 0x200, giving
    // 0x300 together; control with option gives 0x1800, and all four make 0x1B00.
    const std::vector<Case> cases{
        {KeyModifiers{}, {}, "", 0},
        {KeyModifiers{KeyModifiers::option, KeyModifiers::control},
         {KeyModifiers::control, KeyModifiers::option},
         "Ctrl+Alt",
         0x1800},
        {KeyModifiers(15),
         {KeyModifiers::control, KeyModifiers::option, KeyModifiers::shift, KeyModifiers::command},
         "Ctrl+Alt+Shift+Super",
         0x1B00},
        {KeyModifiers{KeyModifiers::command, KeyModifiers::shift},
         {KeyModifiers::shift, KeyModifiers::command},
         "Shift+Super",
         0x0300},
        // A bit outside the four members is kept but plays no part.
        {KeyModifiers(0x18), {KeyModifiers::command}, "Super", 0x0100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbols);
        QList<KeyModifiers::Flag> flags;
        for (const KeyModifiers::Member &member : c.modifiers.list())
            flags.append(member.flag);
        EXPECT_EQ(flags, c.list);
        EXPECT_EQ(c.modifiers.symbols().toStdString(), c.symbols);
        EXPECT_EQ(c.modifiers.carbon(), c.carbon);
    }
    // The raw value keeps the stray bit, so storing loses nothing, while known() reduces 0x18 to
    // 0x08. Code that compares or grabs modifiers needs the reduced set.
    EXPECT_EQ(KeyModifiers(0x18).rawValue(), 0x18);
    EXPECT_EQ(KeyModifiers(0x18).known(), KeyModifiers{KeyModifiers::command});
}

TEST(Trigger, EqualTriggersHashEqually)
{
    // Six entries but four different triggers: fn hold and Control-Option-D each appear as the
    // preset and as an equal trigger built by hand. The last entry differs from Control-Option-D
    // only in its mode and must stay separate.
    const QSet<Trigger> triggers{
        Trigger::fnHold,
        Trigger{Modifier::fn, Mode::hold},
        Trigger::fnDoubleTap,
        Trigger{Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}}, Mode::toggle},
        Trigger::controlOptionD,
        Trigger{Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}}, Mode::hold}};
    // If equal triggers hashed differently, a duplicate could land beside its twin and the size
    // would exceed 4.
    EXPECT_EQ(triggers.size(), 4);
}

TEST(Trigger, TextsOfThePresets)
{
    struct Case {
        Trigger trigger;
        const char *key;
        const char *title;
        const char *action;
        const char *finish;
        QStringList caps;
    };
    // Title and action are the same for hold and double tap. For toggle the title is the bare
    // combination and only the action adds "Press". The finish text follows the mode: let go, tap
    // again or press again. D has a fixed name, so no layout is needed here.
    const std::vector<Case> cases{
        {Trigger::fnHold,
         "right Ctrl",
         "Hold right Ctrl",
         "Hold right Ctrl",
         "Let go, and the text appears where your cursor is.",
         {"right Ctrl"}},
        {Trigger::fnDoubleTap,
         "right Ctrl",
         "Double-tap right Ctrl",
         "Double-tap right Ctrl",
         "Tap right Ctrl again, and the text appears where your cursor is.",
         {"right Ctrl"}},
        {Trigger::rightCommandHold,
         "right Super",
         "Hold right Super",
         "Hold right Super",
         "Let go, and the text appears where your cursor is.",
         {"right Super"}},
        {Trigger::rightOptionHold,
         "right Alt",
         "Hold right Alt",
         "Hold right Alt",
         "Let go, and the text appears where your cursor is.",
         {"right Alt"}},
        {Trigger::controlOptionD,
         "Ctrl+Alt+D",
         "Ctrl+Alt+D",
         "Press Ctrl+Alt+D",
         "Press Ctrl+Alt+D again, and the text appears where your cursor is.",
         {"Ctrl", "Alt", "D"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.trigger.key().toStdString(), c.key);
        EXPECT_EQ(c.trigger.title().toStdString(), c.title);
        EXPECT_EQ(c.trigger.action().toStdString(), c.action);
        EXPECT_EQ(c.trigger.finish().toStdString(), c.finish);
        // The caps are the key text taken apart at the modifiers and the key, not at spaces:
        // "right Ctrl" is one cap, "Ctrl+Alt+D" is three.
        EXPECT_EQ(c.trigger.caps(), c.caps);
    }
}

TEST(Trigger, TextsOfCustomTriggers)
{
    struct Case {
        Trigger trigger;
        const char *key;
        const char *title;
        const char *finish;
        QStringList caps;
    };
    // Without modifiers the text is the key name alone, with no leading plus sign. The set built
    // as command, shift still reads "Shift+Super", because the texts use the fixed order of the
    // modifiers.
    const std::vector<Case> cases{
        {Trigger{Keys{96, KeyModifiers{}}, Mode::hold},
         "F5",
         "Hold F5",
         "Let go, and the text appears where your cursor is.",
         {"F5"}},
        {Trigger{Keys{49, KeyModifiers(15)}, Mode::toggle},
         "Ctrl+Alt+Shift+Super+Space",
         "Ctrl+Alt+Shift+Super+Space",
         "Press Ctrl+Alt+Shift+Super+Space again, and the text appears where your cursor is.",
         {"Ctrl", "Alt", "Shift", "Super", "Space"}},
        {Trigger{Keys{40, KeyModifiers{KeyModifiers::command, KeyModifiers::shift}}, Mode::hold},
         "Shift+Super+K",
         "Hold Shift+Super+K",
         "Let go, and the text appears where your cursor is.",
         {"Shift", "Super", "K"}},
        {Trigger{Modifier::leftShift, Mode::doubleTap},
         "left Shift",
         "Double-tap left Shift",
         "Tap left Shift again, and the text appears where your cursor is.",
         {"left Shift"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.trigger.key().toStdString(), c.key);
        EXPECT_EQ(c.trigger.title().toStdString(), c.title);
        EXPECT_EQ(c.trigger.finish().toStdString(), c.finish);
        EXPECT_EQ(c.trigger.caps(), c.caps);
    }
}

TEST(Trigger, KeyTextNamesOtherKeysByTheLayout)
{
    ravlo::FakeKeys keys;
    // Code 10 has no fixed name, so its text can come from the layout.
    keys.setLayoutName(10, "<");
    ravlo::KeyNames::setLayout(&keys);
    const Trigger iso{Keys{10, KeyModifiers{KeyModifiers::option}}, Mode::hold};
    EXPECT_EQ(iso.key().toStdString(), "Alt+<");
    EXPECT_EQ(iso.caps(), (QStringList{"Alt", "<"}));
    // Removes the pointer before keys goes out of scope, so later tests start without a layout.
    ravlo::KeyNames::setLayout(nullptr);
    // The same trigger now reads differently: it holds only the key code, and the name is looked
    // up on each call.
    EXPECT_EQ(iso.key().toStdString(), "Alt+Key 10");
}

TEST(Trigger, ProblemsOfInputs)
{
    const char *typesCharacter = "Add Super, Alt or Ctrl, or choose a function key, so it doesn't type a character.";
    const char *screenshots = "That takes screenshots. Choose another.";
    using M = KeyModifiers;
    // An empty problem means the input is accepted; otherwise it is the exact sentence shown to
    // the user. Only the input is judged, since the mode plays no part in problem().
    struct Case {
        const char *name;
        Trigger::Input input;
        std::optional<std::string> problem;
    };
    // Three rules meet here. A combination with no modifier or only Shift is refused unless its
    // key is a function key. Super alone is refused with V, C, Tab, Space and Q, but one more
    // modifier makes V acceptable. Shift+Super is refused with 3, 4 and 5, and adding Alt to the 4
    // lifts that. The codes do not follow the digits: 5 is code 23 and 6 is code 22, so a range
    // check from 20 to 23 would wrongly refuse 6.
    const std::vector<Case> cases{
        {"right Super", Modifier::rightCommand, std::nullopt},
        {"fn", Modifier::fn, std::nullopt},
        {"D", Keys{2, M{}}, typesCharacter},
        {"Shift+D", Keys{2, M{M::shift}}, typesCharacter},
        {"Space", Keys{49, M{}}, typesCharacter},
        {"F5", Keys{96, M{}}, std::nullopt},
        {"F20", Keys{90, M{}}, std::nullopt},
        {"Shift+F1", Keys{122, M{M::shift}}, std::nullopt},
        {"Ctrl+D", Keys{2, M{M::control}}, std::nullopt},
        {"Alt+D", Keys{2, M{M::option}}, std::nullopt},
        {"Super+D", Keys{2, M{M::command}}, std::nullopt},
        {"Super+V", Keys{9, M{M::command}}, "Super+V is used by every app. Choose another."},
        {"Super+C", Keys{8, M{M::command}}, "Super+C is used by every app. Choose another."},
        {"Super+Tab", Keys{48, M{M::command}}, "Super+Tab is used by every app. Choose another."},
        {"Super+Space", Keys{49, M{M::command}}, "Super+Space is used by every app. Choose another."},
        {"Super+Q", Keys{12, M{M::command}}, "Super+Q is used by every app. Choose another."},
        // A stray stored bit beside Super is no modifier: still Super+V.
        {"Super+V with a stray bit", Keys{9, M(0x18)}, "Super+V is used by every app. Choose another."},
        {"Ctrl+Super+V", Keys{9, M{M::control, M::command}}, std::nullopt},
        {"Shift+Super+V", Keys{9, M{M::shift, M::command}}, std::nullopt},
        {"Shift+Super+3", Keys{20, M{M::shift, M::command}}, screenshots},
        {"Shift+Super+4", Keys{21, M{M::shift, M::command}}, screenshots},
        {"Shift+Super+5", Keys{23, M{M::shift, M::command}}, screenshots},
        {"Shift+Super+6", Keys{22, M{M::shift, M::command}}, std::nullopt},
        {"Alt+Shift+Super+4", Keys{21, M{M::option, M::shift, M::command}}, std::nullopt},
        {"Super+4", Keys{21, M{M::command}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> problem = Trigger::problem(c.input);
        // Converted to std::string so that a failure prints readable text, while no problem stays
        // distinct from an empty message.
        EXPECT_EQ(problem ? std::optional(problem->toStdString()) : std::nullopt, c.problem);
    }
}
