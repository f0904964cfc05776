#include "AtspiAccessibility.h"

#include "AtspiElementToken.h"
#include "AtspiSession.h"
#include "AtspiThread.h"

#include <chrono>
#include <mutex>

namespace ravlo {

namespace {

using namespace std::chrono_literals;

// How long a call may wait for the calls of other threads before it gives up.
constexpr auto kStartWithin = 1000ms;

const AtspiElementToken *tokenOf(const AccessibleElement &element)
{
    return dynamic_cast<const AtspiElementToken *>(element.token());
}

} // namespace

struct AtspiAccessibility::Shared {
    Shared() : thread(std::make_shared<AtspiThread>())
    {
        thread->run([this] { session = std::make_unique<AtspiSession>(thread); }, std::chrono::hours(1));
    }
    ~Shared()
    {
        // The session's references belong to the accessibility thread.
        thread->run([this] { session.reset(); }, std::chrono::hours(1));
    }

    std::shared_ptr<AtspiThread> thread;
    std::unique_ptr<AtspiSession> session;

    static std::shared_ptr<Shared> instance()
    {
        static std::mutex mutex;
        static std::shared_ptr<Shared> shared;
        std::lock_guard lock(mutex);
        if (!shared)
            shared = std::make_shared<Shared>();
        return shared;
    }
};

AtspiAccessibility::AtspiAccessibility(QObject *parent) : Accessibility(parent), shared_(Shared::instance())
{}

AtspiAccessibility::~AtspiAccessibility() = default;

template <typename T, typename Work> T AtspiAccessibility::onThread(T failed, Work &&work)
{
    T result = failed;
    AtspiSession &session = *shared_->session;
    if (!shared_->thread->run([&] { result = work(session); }, kStartWithin))
        return failed;
    return result;
}

bool AtspiAccessibility::isTrusted()
{
    return onThread(false, [](AtspiSession &s) { return s.isTrusted(); });
}

std::optional<FocusedApplication> AtspiAccessibility::focusedApplication()
{
    return onThread(std::optional<FocusedApplication>(), [](AtspiSession &s) { return s.focusedApplication(); });
}

std::optional<QString> AtspiAccessibility::windowTitle(qint64 pid)
{
    return onThread(std::optional<QString>(), [pid](AtspiSession &s) { return s.windowTitle(pid); });
}

AccessibleElement AtspiAccessibility::focusedElement(qint64 pid)
{
    return onThread(AccessibleElement(), [pid](AtspiSession &s) { return s.focusedElement(pid); });
}

Outcome<ElementDescription> AtspiAccessibility::describe(const AccessibleElement &element)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return AccessError::problem(AccessError::illegalArgument);
    return onThread(Outcome<ElementDescription>(AccessError::problem(AccessError::cannotComplete)),
                    [token](AtspiSession &s) { return s.describe(*token); });
}

AccessibleElement AtspiAccessibility::parent(const AccessibleElement &element)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return {};
    return onThread(AccessibleElement(), [token](AtspiSession &s) { return s.parent(*token); });
}

Outcome<CaretText> AtspiAccessibility::textAroundCaret(const AccessibleElement &element, int maxBefore, int maxAfter)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return AccessError::problem(AccessError::illegalArgument);
    return onThread(Outcome<CaretText>(AccessError::problem(AccessError::cannotComplete)),
                    [=](AtspiSession &s) { return s.textAroundCaret(*token, maxBefore, maxAfter); });
}

Outcome<FieldText> AtspiAccessibility::wholeText(const AccessibleElement &element, qint64 maxOffsets)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return AccessError::problem(AccessError::illegalArgument);
    return onThread(Outcome<FieldText>(AccessError::problem(AccessError::cannotComplete)),
                    [=](AtspiSession &s) { return s.wholeText(*token, maxOffsets); });
}

Outcome<QRect> AtspiAccessibility::caretBounds(const AccessibleElement &element)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return AccessError::problem(AccessError::illegalArgument);
    return onThread(Outcome<QRect>(AccessError::problem(AccessError::cannotComplete)),
                    [token](AtspiSession &s) { return s.caretBounds(*token); });
}

qint64 AtspiAccessibility::offsetLength(const AccessibleElement &element, const QString &text)
{
    const AtspiElementToken *token = tokenOf(element);
    return token && token->countsUtf16() ? qint64(text.size()) : qint64(text.toUcs4().size());
}

// The session's writes answer an AccessError number; it becomes the outcome here.
Outcome<> AtspiAccessibility::insertAtCaret(const AccessibleElement &element, const QString &text)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return AccessError::problem(AccessError::illegalArgument);
    return AccessError::outcome(
        onThread(AccessError::cannotComplete, [&](AtspiSession &s) { return s.insertAtCaret(*token, text); }));
}

Outcome<> AtspiAccessibility::deleteText(const AccessibleElement &element, qint64 start, qint64 end)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return AccessError::problem(AccessError::illegalArgument);
    return AccessError::outcome(
        onThread(AccessError::cannotComplete, [=](AtspiSession &s) { return s.deleteText(*token, start, end); }));
}

Outcome<> AtspiAccessibility::setText(const AccessibleElement &element, const QString &text)
{
    const AtspiElementToken *token = tokenOf(element);
    if (!token)
        return AccessError::problem(AccessError::illegalArgument);
    return AccessError::outcome(
        onThread(AccessError::cannotComplete, [&](AtspiSession &s) { return s.setText(*token, text); }));
}

Outcome<> AtspiAccessibility::exposeText(qint64 pid, const QString &name)
{
    return AccessError::outcome(
        onThread(AccessError::cannotComplete, [&](AtspiSession &s) { return s.exposeText(pid, name); }));
}

} // namespace ravlo
