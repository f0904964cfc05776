/*
 * Turns a snapshot of facts into plain values a panel can draw, touching no widget and keeping
 * nothing between calls. of() settles the title first, because decideLine picks the line under it
 * by comparing that title, and then adds tone, mood, buttons, the signed-in section and the
 * footer. The small predicates in the unnamed namespace are shared by title, mood and cards, so
 * these agree on what counts as dictating, stale or failed. Priority lies in the order of the
 * early returns: an earlier match hides the later ones.
 */
#include "MenuBarLook.h"

#include <QStringList>

namespace ravlo::shell {
namespace {

bool dictating(const PanelFacts &facts)
{
    return facts.strellState.isRecording();
}

bool writing(const PanelFacts &facts)
{
    return facts.strellState.is(StrellState::Case::transcribing);
}

bool permissionMissing(const PanelFacts &facts)
{
    return !facts.permissions.microphone || !facts.permissions.accessibility;
}

bool stale(const PanelFacts &facts)
{
    return facts.permissions.accessibilityStale;
}

bool loadError(const PanelFacts &facts)
{
    // The status is tested first because it may be absent. A true result therefore lets statusLine
    // dereference both the status and its error without testing again.
    return facts.status && facts.status->loadError.has_value();
}

// decideLine compares the title with these constants, so titleOf has to return the same ones. A
// title worded differently in one place would fall through to the status branch.
const QString kStarting = QStringLiteral("Starting");
const QString kWakingUp = QStringLiteral("Waking up");
const QString kReady = QStringLiteral("Ready");
const QString kWriting = QStringLiteral("Writing");

ui::AuraMood moodOf(const PanelFacts &facts)
{
    // Activity wins over trouble: a recording shows Listening even with a permission missing.
    // Signed in with all permissions but no status yet, the title is "Starting" and the mood is
    // still Calm.
    if (dictating(facts))
        return ui::AuraMood::Listening;
    if (writing(facts))
        return ui::AuraMood::Writing;
    return MenuBarLook::needsAttention(facts) ? ui::AuraMood::Attention : ui::AuraMood::Calm;
}

void decideLine(const PanelFacts &facts, MenuBarLook &look)
{
    // The card is tested before the titles, so it also silences the line under "Something went
    // wrong" when the status is ready and a permission is missing.
    if (MenuBarLook::showsPermissionCard(facts) || look.title == kWriting) {
        look.line = MenuBarLook::Line::none;
    } else if (look.title == kStarting || look.title == kWakingUp) {
        look.line = MenuBarLook::Line::loading;
        const QString message = facts.status ? facts.status->job.message : QString();
        look.lineText = message.isEmpty() ? QStringLiteral("Loading the model on this computer") : message;
    } else if (look.title == kReady) {
        look.line = MenuBarLook::Line::ready;
        look.readyVerb = MenuBarLook::readyVerbFor(facts.trigger.mode);
        look.readyKey = facts.trigger.key();
    } else {
        look.line = MenuBarLook::Line::status;
        look.lineText = MenuBarLook::statusLine(facts);
    }
}

void decideSignedInSection(const PanelFacts &facts, const QLocale &locale, MenuBarLook &look)
{
    look.signedInSection = facts.signedIn;
    if (!facts.signedIn)
        return;
    if (permissionMissing(facts) || stale(facts)) {
        // The notice needs a grant that exists but is stale. With the microphone allowed and
        // Accessibility granted but stale the card is {true, false, false}; with neither granted
        // it is {false, true, true}, whatever the stale flag says.
        look.permissionCard =
            MenuBarLook::PermissionCard{facts.permissions.accessibility && stale(facts), !facts.permissions.microphone,
                                        !facts.permissions.accessibility};
    } else {
        look.fnCard = MenuBarLook::fnCardText(facts);
        look.today = true;
        look.todayWords = MenuBarLook::groupedWords(facts.todayWords, locale);
        look.wordsPerMinute = facts.wordsPerMinute;
    }
    // The rows, the link and the learned words are filled in beside the permission card too. mid()
    // simply returns fewer entries when the history is shorter than kRecentRows.
    look.recent = facts.history.mid(0, MenuBarLook::kRecentRows);
    look.historyLink = !facts.history.isEmpty();
    if (facts.history.isEmpty())
        look.emptyHint = MenuBarLook::emptyHintFor(facts.trigger);
    look.learned = MenuBarLook::learnedOf(facts.dictionary);
}

} // namespace

MenuBarLook MenuBarLook::of(const PanelFacts &facts, const QLocale &locale)
{
    MenuBarLook look;
    look.title = titleOf(facts);
    decideLine(facts, look);
    // Signed out, the title is "Signed out" even if a load error exists, so the tone stays neutral
    // there.
    look.tone = facts.signedIn && loadError(facts) ? Tone::danger : Tone::ink2;
    look.orbMood = moodOf(facts);
    look.signIn = !facts.signedIn;
    look.gear = facts.signedIn;
    decideSignedInSection(facts, locale, look);
    look.openApp = facts.signedIn;
    // Either residency is enough, and signing in is not required: the model can be freed while
    // signed out.
    if ((facts.status && facts.status->lifecycle.resident) || facts.appModelResident)
        look.freeModel = freeTitle(facts.modelMemoryGb);
    return look;
}

QString MenuBarLook::titleOf(const PanelFacts &facts)
{
    if (dictating(facts))
        return QStringLiteral("Listening");
    if (writing(facts))
        return kWriting;
    if (!facts.signedIn)
        return QStringLiteral("Signed out");
    // This has to come before the readiness test below, which dereferences the status.
    if (!facts.status)
        return kStarting;
    if (loadError(facts))
        return QStringLiteral("Something went wrong");
    if (!facts.status->ready)
        return kWakingUp;
    if (permissionMissing(facts))
        return QStringLiteral("Setup isn't finished");
    if (stale(facts))
        return QStringLiteral("Learning is paused");
    return kReady;
}

bool MenuBarLook::needsAttention(const PanelFacts &facts)
{
    return !facts.signedIn || loadError(facts) || permissionMissing(facts) || stale(facts);
}

bool MenuBarLook::showsPermissionCard(const PanelFacts &facts)
{
    return facts.signedIn && facts.status && facts.status->ready && (permissionMissing(facts) || stale(facts));
}

QString MenuBarLook::statusLine(const PanelFacts &facts)
{
    if (dictating(facts)) {
        if (facts.dictatingInto && facts.transcribesInAppBuild)
            return QStringLiteral("Writing into ") + *facts.dictatingInto;
        // Only hold mode ends by letting go. Toggle and double-tap share the sentence that asks
        // for the key again.
        if (facts.trigger.mode == Trigger::Mode::hold)
            return QStringLiteral("Speak, then let go");
        return QStringLiteral("Speak, then press ") + facts.trigger.key() + QStringLiteral(" again");
    }
    if (!facts.signedIn)
        return QStringLiteral("Sign in to start dictating");
    if (loadError(facts))
        return *facts.status->loadError;
    return {};
}

std::optional<QString> MenuBarLook::fnCardText(const PanelFacts &facts)
{
    // The trigger input is a variant: get_if gives null when it holds something other than a
    // modifier, and then there is no card.
    const auto *modifier = std::get_if<Modifier>(&facts.trigger.input);
    if (!modifier || *modifier != Modifier::fn)
        return std::nullopt;
    switch (facts.globeUse) {
    case GlobeKey::Use::nothing:
        return std::nullopt;
    case GlobeKey::Use::inputSource:
        return QStringLiteral("fn also switches your input source.");
    case GlobeKey::Use::emoji:
        return QStringLiteral("fn also opens Emoji & Symbols.");
    case GlobeKey::Use::dictation:
        return QStringLiteral("fn also starts Linux dictation.");
    }
    return std::nullopt;
}

QString MenuBarLook::groupedWords(int words, const QLocale &locale)
{
    QLocale grouping = locale;
    // Only the bit that omits separators is cleared, on a copy, so the other number options stay.
    // The C locale sets that bit by default and would otherwise give 1234 without a comma.
    grouping.setNumberOptions(grouping.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouping.toString(words);
}

QString MenuBarLook::freeTitle(double gigabytes)
{
    // asprintf formats in the C locale: a full stop whatever the user's locale.
    return QStringLiteral("Free ") + QString::asprintf("%.1f GB", gigabytes);
}

std::optional<MenuBarLook::Learned> MenuBarLook::learnedOf(const std::optional<DictionaryReply> &dictionary)
{
    if (!dictionary || dictionary->active <= 0)
        return std::nullopt;
    Learned learned;
    // The count comes from `active` and the terms from the list. With active 5 and a, c, d, e
    // enabled but b disabled, the row reads "5 words learned from you" and "a, c, d". With no
    // enabled term the count stands alone.
    learned.count = dictionary->active == 1
                        ? QStringLiteral("1 word learned from you")
                        : QString::number(dictionary->active) + QStringLiteral(" words learned from you");
    QStringList terms;
    for (const DictionaryTerm &term : dictionary->terms) {
        if (!term.enabled)
            continue;
        terms << term.meant;
        if (terms.size() == kLearnedTerms)
            break;
    }
    if (!terms.isEmpty())
        learned.terms = terms.join(QStringLiteral(", "));
    return learned;
}

QString MenuBarLook::emptyHintFor(const Trigger &trigger)
{
    return trigger.action() + QStringLiteral(" anywhere and start speaking.");
}

QString MenuBarLook::readyVerbFor(Trigger::Mode mode)
{
    switch (mode) {
    case Trigger::Mode::hold:
        return QStringLiteral("Hold");
    case Trigger::Mode::doubleTap:
        return QStringLiteral("Double-tap");
    case Trigger::Mode::toggle:
        return QStringLiteral("Press");
    }
    return {};
}

} // namespace ravlo::shell
