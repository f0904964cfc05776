#include "AccessibilityContext.h"

#include "AccessibilityUnlock.h"

#include "access/Accessibility.h"
#include "access/FocusedField.h"
#include "frontapp/FrontApp.h"
#include "keys/PasteKeys.h"
#include "text/TextClusters.h"

#include <QHash>
#include <QMutexLocker>

#include <thread>

namespace ravlo {

namespace {

// A text area is a "document", a one-line text field a "field". Toolkits that do not say
// "single line" (Qt) still show a one-line field as an editable text without "multi line".
QString fieldKindFromRole(const ElementDescription &description)
{
    if (description.multiLine)
        return QStringLiteral("document");
    const bool textRole = description.role == QLatin1String("text") || description.role == QLatin1String("entry");
    if (description.singleLine || (description.editable && textRole))
        return QStringLiteral("field");
    return QStringLiteral("text");
}

bool endsInWhiteSpace(const QString &text)
{
    const QString last = TextClusters::last(text, 1);
    return !last.isEmpty() && QChar::isSpace(last.toUcs4().value(0));
}

} // namespace

const QSet<QString> &AccessibilityContext::sensitiveBundleIdentifiers()
{
    // GNOME's keyring manager, KDE's wallet manager, KeePassXC, 1Password, Bitwarden, Enpass
    // and KeePass.
    static const QSet<QString> identifiers{
        QStringLiteral("seahorse"),  QStringLiteral("kwalletmanager5"), QStringLiteral("keepassxc"),
        QStringLiteral("1password"), QStringLiteral("bitwarden"),       QStringLiteral("Enpass"),
        QStringLiteral("keepass2"),
    };
    return identifiers;
}

std::optional<QString> AccessibilityContext::fieldKindOf(const FrontApplication &front)
{
    static const QHash<QString, QString> kinds = [] {
        QHash<QString, QString> table;
        for (const char *code : {"code", "codium", "cursor", "idea", "zed"})
            table.insert(QString::fromLatin1(code), QStringLiteral("code"));
        for (const char *email : {"thunderbird", "evolution", "geary"})
            table.insert(QString::fromLatin1(email), QStringLiteral("email"));
        for (const char *chat : {"slack", "signal-desktop", "telegram-desktop", "Discord", "element-desktop"})
            table.insert(QString::fromLatin1(chat), QStringLiteral("chat"));
        return table;
    }();
    if (PasteKeys::ofTerminal(front.identifier, front.name))
        return QStringLiteral("terminal");
    if (const auto kind = kinds.constFind(front.identifier); kind != kinds.cend())
        return *kind;
    return std::nullopt;
}

AccessibilityContext::AccessibilityContext(FrontApp &frontApp, Accessibility &accessibility,
                                           AccessibilityUnlock &unlock, Sleep sleep)
    : frontApp_(frontApp), accessibility_(accessibility), unlock_(unlock), sleep_(std::move(sleep))
{}

AppContext AccessibilityContext::current()
{
    AppContext context;
    const std::optional<FrontApplication> front = frontApp_.current();
    if (!front)
        return context;
    context.bundleIdentifier = front->identifier;
    context.appName = front->name;
    context.window = front->window;
    if (!accessibility_.isTrusted())
        return context;

    const bool asked = unlock_.prepare(*front);
    context.windowTitle = accessibility_.windowTitle(front->pid);
    AccessibleElement focused = accessibility_.focusedElement(front->pid);
    if (asked)
        focused = waitForUnlockedTree(front->pid, focused);
    if (!focused)
        return context;

    context.focusedField = std::make_shared<const FocusedField>(FocusedField{focused, front->pid});
    const Outcome<ElementDescription> description = accessibility_.describe(focused);
    // A field whose role could not be read on a bus that answers may be a password field: it
    // is treated as one (nothing of it is read, sent or kept), keeping the kind known otherwise.
    context.isSecureField = !description.ok() || description->secure;
    if (description.ok() && description->secure)
        context.fieldKind = QStringLiteral("password");
    else if (std::optional<QString> kind = fieldKindOf(*front))
        context.fieldKind = std::move(kind);
    else
        context.fieldKind = description.ok() ? fieldKindFromRole(description.value()) : QStringLiteral("text");

    if (!context.isSecureField && !sensitiveBundleIdentifiers().contains(front->identifier)) {
        const TextAround text = textAroundCursor(focused, kCharactersBefore, kCharactersAfter);
        context.textBeforeCursor = text.before;
        context.textAfterCursor = text.after;
    }
    return context;
}

AccessibleElement AccessibilityContext::waitForUnlockedTree(qint64 pid, AccessibleElement focused)
{
    for (int attempt = 0; attempt < kUnlockAttempts; ++attempt) {
        if (focused) {
            const Outcome<ElementDescription> description = accessibility_.describe(focused);
            if (description.ok() && description->hasText)
                return focused;
        }
        sleep_(kUnlockPause);
        if (AccessibleElement again = accessibility_.focusedElement(pid))
            focused = std::move(again);
    }
    return focused;
}

AccessibilityContext::TextAround AccessibilityContext::textAroundCursor(const AccessibleElement &element, int before,
                                                                        int after)
{
    const Outcome<CaretText> answer = accessibility_.textAroundCaret(element, before, after);
    if (!answer.ok()) {
        setLastSource(QStringLiteral("none"));
        return {};
    }
    const CaretText &text = answer.value();
    if (text.characterCount == 0 || text.showsPlaceholder) {
        setLastSource(QStringLiteral("empty"));
        return {QString(), QString()};
    }
    if (!text.caret) {
        setLastSource(QStringLiteral("no-caret"));
        return {};
    }
    setLastSource(QStringLiteral("range+own"));
    QString textBefore = text.before;
    // A caret at the start of a wrapped line: the text before it ends with the line break the
    // reader sees.
    if (text.atLineStart.value_or(false) && *text.caret != 0 && !textBefore.isEmpty() && !endsInWhiteSpace(textBefore))
        textBefore += QLatin1Char('\n');
    return {TextClusters::last(textBefore, before), TextClusters::first(text.after, after)};
}

QString AccessibilityContext::lastSource() const
{
    QMutexLocker lock(&mutex_);
    return lastSource_;
}

AccessibilityContext::Sleep AccessibilityContext::defaultSleep()
{
    return [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

void AccessibilityContext::setLastSource(const QString &source)
{
    QMutexLocker lock(&mutex_);
    lastSource_ = source;
}

} // namespace ravlo
