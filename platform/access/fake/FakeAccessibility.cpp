#include "FakeAccessibility.h"

#include "text/TextClusters.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <chrono>

namespace ravlo {

namespace {

class FakeToken final : public AccessibleElement::Token {
public:
    FakeToken(const FakeAccessibility *owner, int id) : owner(owner), id(id) {}

    bool sameElement(const Token &other) const override
    {
        const auto *fake = dynamic_cast<const FakeToken *>(&other);
        return fake && fake->owner == owner && fake->id == id;
    }

    const FakeAccessibility *const owner;
    const int id;
};

} // namespace

void FakeAccessibility::setTrusted(bool trusted)
{
    QMutexLocker lock(&mutex_);
    trusted_ = trusted;
}

void FakeAccessibility::addApplication(qint64 pid, QString name, std::optional<QString> windowTitle)
{
    QMutexLocker lock(&mutex_);
    applications_[pid] = Application{std::move(name), std::move(windowTitle), -1};
}

void FakeAccessibility::setFocusedApplication(qint64 pid)
{
    QMutexLocker lock(&mutex_);
    focusedApplication_ = pid;
}

int FakeAccessibility::addElement(Element element)
{
    QMutexLocker lock(&mutex_);
    elements_.push_back(std::move(element));
    return int(elements_.size()) - 1;
}

void FakeAccessibility::changeElement(int id, Element element)
{
    QMutexLocker lock(&mutex_);
    Element &slot = elements_.at(std::size_t(id));
    element.focused = slot.focused;
    slot = std::move(element);
}

void FakeAccessibility::setFocus(qint64 pid, int id)
{
    QMutexLocker lock(&mutex_);
    for (Element &e : elements_)
        e.focused = false;
    if (id >= 0)
        elements_.at(std::size_t(id)).focused = true;
    applications_[pid].focus = id;
}

void FakeAccessibility::setExposeAnswer(const QString &name, int error)
{
    QMutexLocker lock(&mutex_);
    exposeAnswers_.insert(name, error);
}

AccessibleElement FakeAccessibility::handle(int id)
{
    return AccessibleElement(std::make_shared<FakeToken>(this, id));
}

void FakeAccessibility::holdCalls()
{
    QMutexLocker lock(&mutex_);
    held_ = true;
}

void FakeAccessibility::releaseCalls()
{
    QMutexLocker lock(&mutex_);
    held_ = false;
    released_.wakeAll();
}

FakeAccessibility::Element FakeAccessibility::element(int id) const
{
    QMutexLocker lock(&mutex_);
    return elements_.at(std::size_t(id));
}

int FakeAccessibility::timeoutOf(const AccessibleElement &handle) const
{
    return handle ? int(handle.token()->timeout().count()) : 0;
}

QStringList FakeAccessibility::calls() const
{
    QMutexLocker lock(&mutex_);
    return calls_;
}

void FakeAccessibility::clearCalls()
{
    QMutexLocker lock(&mutex_);
    calls_.clear();
}

int FakeAccessibility::callsOn(const QThread *thread) const
{
    QMutexLocker lock(&mutex_);
    return callsByThread_.value(thread);
}

int FakeAccessibility::callCount() const
{
    QMutexLocker lock(&mutex_);
    int count = 0;
    for (const int calls : callsByThread_)
        count += calls;
    return count;
}

bool FakeAccessibility::isTrusted()
{
    QMutexLocker lock(&mutex_);
    enter();
    return trusted_;
}

std::optional<FocusedApplication> FakeAccessibility::focusedApplication()
{
    QMutexLocker lock(&mutex_);
    enter();
    const auto app = applications_.find(focusedApplication_);
    if (!trusted_ || app == applications_.end())
        return std::nullopt;
    return FocusedApplication{app->second.name, app->first};
}

std::optional<QString> FakeAccessibility::windowTitle(qint64 pid)
{
    QMutexLocker lock(&mutex_);
    enter();
    const auto app = applications_.find(pid);
    if (!trusted_ || app == applications_.end())
        return std::nullopt;
    return app->second.windowTitle;
}

AccessibleElement FakeAccessibility::focusedElement(qint64 pid)
{
    int id = -1;
    {
        QMutexLocker lock(&mutex_);
        enter();
        const auto app = applications_.find(pid);
        if (!trusted_ || app == applications_.end())
            return {};
        id = app->second.focus;
        record(QStringLiteral("focused %1").arg(pid));
    }
    return id < 0 ? AccessibleElement() : handle(id);
}

Outcome<ElementDescription> FakeAccessibility::describe(const AccessibleElement &element)
{
    QMutexLocker lock(&mutex_);
    enter();
    const Element *e = find(element);
    if (!e)
        return AccessError::problem(lookupError(element));
    if (e->describeError)
        return AccessError::problem(e->describeError);
    return ElementDescription{e->role,      e->hasText,   e->editable && e->hasText, e->secure, e->focused,
                              e->multiLine, e->singleLine};
}

AccessibleElement FakeAccessibility::parent(const AccessibleElement &element)
{
    int parentId = -1;
    {
        QMutexLocker lock(&mutex_);
        enter();
        const Element *e = find(element);
        if (!e)
            return {};
        parentId = e->parent;
    }
    return parentId < 0 ? AccessibleElement() : handle(parentId);
}

int FakeAccessibility::readRefusal(const Element &e, const AccessibleElement &element)
{
    if (e.secure)
        return AccessError::secureField;
    if (!e.hasText)
        return AccessError::attributeUnsupported;
    if (e.textError)
        return e.textError;
    if (e.textErrorAfterDelete && deletedFrom_.contains(idOf(element)))
        return e.textErrorAfterDelete;
    if (const auto failing = failingReadsAfterInsert_.find(idOf(element)); failing != failingReadsAfterInsert_.end()) {
        if (*failing > 0 && --*failing == 0)
            failingReadsAfterInsert_.erase(failing);
        return e.textErrorAfterInsert;
    }
    return AccessError::none;
}

std::pair<qsizetype, qsizetype> FakeAccessibility::selectionOf(const Element &e)
{
    if (e.selectionEnd < 0)
        return {e.caret, e.caret};
    return {std::min(e.caret, e.selectionEnd), std::max(e.caret, e.selectionEnd)};
}

Outcome<QRect> FakeAccessibility::caretBounds(const AccessibleElement &element)
{
    QMutexLocker lock(&mutex_);
    enter();
    const Element *e = find(element);
    if (!e)
        return AccessError::problem(lookupError(element));
    record(QStringLiteral("caretBounds %1 %2ms").arg(idOf(element)).arg(element.token()->timeout().count()));
    if (const int refusal = readRefusal(*e, element); refusal != AccessError::none)
        return AccessError::problem(refusal);
    if (e->boundsError)
        return AccessError::problem(e->boundsError);
    if (!e->caretKnown || !e->caretBounds)
        return AccessError::problem(AccessError::failure);
    return *e->caretBounds;
}

Outcome<CaretText> FakeAccessibility::textAroundCaret(const AccessibleElement &element, int maxBefore, int maxAfter)
{
    QMutexLocker lock(&mutex_);
    enter();
    const Element *e = find(element);
    if (!e)
        return AccessError::problem(lookupError(element));
    record(QStringLiteral("read %1 %2 %3").arg(idOf(element)).arg(maxBefore).arg(maxAfter));
    if (const int refusal = readRefusal(*e, element); refusal != AccessError::none)
        return AccessError::problem(refusal);

    CaretText result;
    result.characterCount = toOffset(*e, e->text.size());
    result.showsPlaceholder = e->showsPlaceholder;
    if (!e->caretKnown)
        return result;
    const auto [start, end] = selectionOf(*e);
    result.caret = toOffset(*e, start);
    result.selectionEnd = toOffset(*e, end);
    result.before = TextClusters::last(e->text.left(start), maxBefore);
    result.after = TextClusters::first(e->text.mid(end), maxAfter);
    if (e->reportsLines)
        result.atLineStart = start == 0 || e->text.at(start - 1) == QLatin1Char('\n') || e->wrapStarts.contains(start);
    return result;
}

Outcome<FieldText> FakeAccessibility::wholeText(const AccessibleElement &element, qint64 maxOffsets)
{
    QMutexLocker lock(&mutex_);
    enter();
    const Element *e = find(element);
    if (!e)
        return AccessError::problem(lookupError(element));
    record(QStringLiteral("text %1").arg(idOf(element)));
    if (const int refusal = readRefusal(*e, element); refusal != AccessError::none)
        return AccessError::problem(refusal);
    if (toOffset(*e, e->text.size()) > maxOffsets)
        return AccessError::problem(AccessError::failure);

    FieldText result{e->text, e->text.size(), 0};
    if (!e->caretKnown)
        return result;
    const auto [start, end] = selectionOf(*e);
    result.caret = start;
    result.selected = end - start;
    return result;
}

qint64 FakeAccessibility::offsetLength(const AccessibleElement &element, const QString &text)
{
    QMutexLocker lock(&mutex_);
    enter();
    const Element *e = find(element);
    return e && e->countsCodePoints ? qint64(text.toUcs4().size()) : qint64(text.size());
}

Outcome<> FakeAccessibility::insertAtCaret(const AccessibleElement &element, const QString &text)
{
    QMutexLocker lock(&mutex_);
    enter();
    Element *e = find(element);
    if (!e)
        return AccessError::outcome(lookupError(element));
    record(QStringLiteral("insert %1 %2").arg(idOf(element)).arg(text));
    if (e->secure)
        return AccessError::problem(AccessError::secureField);
    if (!e->editable || !e->hasText)
        return AccessError::problem(AccessError::attributeUnsupported);
    if (!e->caretKnown)
        return AccessError::problem(AccessError::illegalArgument); // no caret to insert at
    if (e->textErrorAfterInsert && e->readsFailingAfterInsert != 0)
        failingReadsAfterInsert_.insert(idOf(element), e->readsFailingAfterInsert);
    if ((e->insertError && !e->insertLands) || e->insertIgnored)
        return AccessError::outcome(e->insertError);
    const auto [start, end] = selectionOf(*e);
    e->text.replace(start, end - start, text);
    e->selectionEnd = -1;
    if (e->insertMovesCaret)
        e->caret = start + text.size();
    return AccessError::outcome(e->insertError);
}

Outcome<> FakeAccessibility::deleteText(const AccessibleElement &element, qint64 start, qint64 end)
{
    QMutexLocker lock(&mutex_);
    enter();
    Element *e = find(element);
    if (!e)
        return AccessError::outcome(lookupError(element));
    record(QStringLiteral("delete %1 %2-%3").arg(idOf(element)).arg(start).arg(end));
    if (e->secure)
        return AccessError::problem(AccessError::secureField);
    if (!e->editable || !e->hasText)
        return AccessError::problem(AccessError::attributeUnsupported);
    deletedFrom_.insert(idOf(element));
    if (e->deleteError && !e->deleteLands)
        return AccessError::outcome(e->deleteError);
    const qsizetype from = toPosition(*e, start);
    const qsizetype to = toPosition(*e, end);
    if (start < 0 || from > to || to > e->text.size())
        return AccessError::problem(AccessError::illegalArgument);
    e->text.remove(from, to - from);
    e->caret = e->deleteMovesCaret ? from : std::min(e->caret, e->text.size());
    e->selectionEnd = -1;
    return AccessError::outcome(e->deleteError);
}

Outcome<> FakeAccessibility::setText(const AccessibleElement &element, const QString &text)
{
    QMutexLocker lock(&mutex_);
    enter();
    Element *e = find(element);
    if (!e)
        return AccessError::outcome(lookupError(element));
    record(QStringLiteral("set %1 %2").arg(idOf(element)).arg(text));
    if (e->secure)
        return AccessError::problem(AccessError::secureField);
    if (!e->editable || !e->hasText)
        return AccessError::problem(AccessError::attributeUnsupported);
    if (e->setTextError)
        return AccessError::outcome(e->setTextError);
    e->text = text;
    e->caret = text.size();
    e->selectionEnd = -1;
    return {};
}

Outcome<> FakeAccessibility::exposeText(qint64 pid, const QString &name)
{
    QMutexLocker lock(&mutex_);
    enter();
    record(QStringLiteral("expose %1 %2").arg(pid).arg(name));
    if (!trusted_)
        return AccessError::problem(AccessError::apiDisabled);
    if (applications_.find(pid) == applications_.end())
        return AccessError::problem(AccessError::invalidElement);
    const int otherwise =
        name == QLatin1String(kManualAccessibility) ? AccessError::none : AccessError::attributeUnsupported;
    return AccessError::outcome(exposeAnswers_.value(name, otherwise));
}

int FakeAccessibility::idOf(const AccessibleElement &element) const
{
    const auto *token = dynamic_cast<const FakeToken *>(element.token());
    return token && token->owner == this ? token->id : -1;
}

FakeAccessibility::Element *FakeAccessibility::find(const AccessibleElement &element)
{
    const int id = idOf(element);
    if (!trusted_ || id < 0 || std::size_t(id) >= elements_.size())
        return nullptr;
    return &elements_[std::size_t(id)];
}

int FakeAccessibility::lookupError(const AccessibleElement &element) const
{
    const int id = idOf(element);
    if (id < 0)
        return AccessError::illegalArgument;
    if (!trusted_)
        return AccessError::apiDisabled;
    return std::size_t(id) < elements_.size() ? AccessError::none : AccessError::invalidElement;
}

qint64 FakeAccessibility::toOffset(const Element &e, qsizetype position)
{
    return e.countsCodePoints ? qint64(e.text.left(position).toUcs4().size()) : qint64(position);
}

qsizetype FakeAccessibility::toPosition(const Element &e, qint64 offset)
{
    if (!e.countsCodePoints)
        return qsizetype(offset);
    qsizetype position = 0;
    for (qint64 i = 0; i < offset && position < e.text.size(); ++i)
        position += QChar::isHighSurrogate(e.text.at(position).unicode()) && position + 1 < e.text.size() ? 2 : 1;
    return position;
}

void FakeAccessibility::record(QString call)
{
    calls_.append(std::move(call));
}

void FakeAccessibility::enter()
{
    ++callsByThread_[QThread::currentThread()];
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (held_ && !deadline.hasExpired())
        released_.wait(&mutex_, deadline);
}

} // namespace ravlo
