#include "AtspiSession.h"

#include "../Accessibility.h"
#include "AccessBusProbe.h"
#include "AtspiThread.h"
#include "text/TextClusters.h"

#include <atspi/atspi.h>

#include <QByteArray>

#include <algorithm>
#include <vector>

namespace ravlo {

namespace {

using namespace std::chrono_literals;

constexpr auto kDefaultTimeout = 250ms;
// The focus search gives up after this many elements (a program with a huge tree).
constexpr int kMaxSearchedElements = 5000;
// Offsets read around the caret per asked character, so that clusters of several code points
// or UTF-16 units still fill the limit; the first and last read clusters may be cut.
constexpr qint64 kOffsetsPerCharacter = 4;
constexpr qint64 kExtraOffsets = 8;

// Owns one reference of a bus-library object.
template <typename T> class Ref {
public:
    Ref() = default;
    explicit Ref(T *object) : object_(object) {}
    ~Ref() { reset(); }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.object_, nullptr));
        return *this;
    }

    T *get() const { return object_; }
    T *release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }
    void reset(T *object = nullptr)
    {
        if (object_)
            g_object_unref(object_);
        object_ = object;
    }

private:
    T *object_ = nullptr;
};

// A string the bus library allocated.
QString takeString(gchar *text)
{
    QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

// The outcome of one bus call. The library reports most failures as an error, but drops some
// timeouts silently (a count of 0, an empty state set): a call that lasted the whole timeout
// counts as unanswered.
class BusCall {
public:
    explicit BusCall(std::chrono::milliseconds timeout) : timeout_(timeout), start_(std::chrono::steady_clock::now())
    {
        atspi_set_timeout(int(timeout.count()), 0);
    }
    ~BusCall() { g_clear_error(&error_); }
    BusCall(const BusCall &) = delete;
    BusCall &operator=(const BusCall &) = delete;

    GError **error() { return &error_; }

    // The AccessError number of the call just made (none: it answered).
    int result()
    {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        int code = AccessError::none;
        if (error_)
            code = classify(QString::fromUtf8(error_->message));
        else if (elapsed >= timeout_ - 5ms)
            code = AccessError::cannotComplete;
        g_clear_error(&error_);
        start_ = std::chrono::steady_clock::now();
        return code;
    }

private:
    static int classify(const QString &message)
    {
        // The bus library's own wait ends in "timeout from dbind"; the bus's in "Did not receive
        // a reply". Either way the call may still be carried out: it is no refusal.
        if (message.contains(QLatin1String("Did not receive a reply")) ||
            message.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
            message.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            return AccessError::cannotComplete;
        if (message.contains(QLatin1String("No such object")) || message.contains(QLatin1String("UnknownObject")) ||
            message.contains(QLatin1String("ServiceUnknown")) || message.contains(QLatin1String("not provided by")))
            return AccessError::invalidElement;
        if (message.contains(QLatin1String("No such interface")) || message.contains(QLatin1String("Unknown method")) ||
            message.contains(QLatin1String("UnknownMethod")) || message.contains(QLatin1String("not implemented")))
            return AccessError::notImplemented;
        return AccessError::failure;
    }

    const std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point start_;
    GError *error_ = nullptr;
};

struct States {
    bool ok = false;
    bool focused = false, active = false, showing = false, editable = false, multiLine = false, singleLine = false,
         managesDescendants = false;
    // Qt marks a read-only line edit both EDITABLE and READ_ONLY, and its editable-text
    // interface still changes the text: a field is editable only without READ_ONLY.
    bool readOnly = false;
    bool writable() const { return editable && !readOnly; }
};

States readStates(AtspiAccessible *object, std::chrono::milliseconds timeout, int *error)
{
    BusCall call(timeout);
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(object));
    if (const int code = call.result(); code != AccessError::none || !set) {
        if (error)
            *error = code != AccessError::none ? code : AccessError::failure;
        return {};
    }
    States s;
    s.ok = true;
    s.focused = atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED);
    s.active = atspi_state_set_contains(set.get(), ATSPI_STATE_ACTIVE);
    s.showing = atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING);
    s.editable = atspi_state_set_contains(set.get(), ATSPI_STATE_EDITABLE);
    s.multiLine = atspi_state_set_contains(set.get(), ATSPI_STATE_MULTI_LINE);
    s.singleLine = atspi_state_set_contains(set.get(), ATSPI_STATE_SINGLE_LINE);
    s.managesDescendants = atspi_state_set_contains(set.get(), ATSPI_STATE_MANAGES_DESCENDANTS);
    s.readOnly = atspi_state_set_contains(set.get(), ATSPI_STATE_READ_ONLY);
    return s;
}

// The children of `object` (new references), in order. Stops at the first unanswered call.
std::vector<Ref<AtspiAccessible>> children(AtspiAccessible *object, std::chrono::milliseconds timeout, int *error)
{
    std::vector<Ref<AtspiAccessible>> result;
    BusCall call(timeout);
    const gint count = atspi_accessible_get_child_count(object, call.error());
    if (const int code = call.result(); code != AccessError::none) {
        if (error)
            *error = code;
        return result;
    }
    for (gint i = 0; i < count; ++i) {
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, call.error()));
        if (const int code = call.result(); code != AccessError::none) {
            if (code == AccessError::cannotComplete) {
                if (error)
                    *error = code;
                return result;
            }
            continue;
        }
        if (child)
            result.push_back(std::move(child));
    }
    return result;
}

// The UTF-16 position in `text` of the element offset `offset`, counted in UTF-16 units or in
// code points; clamped into the text.
qsizetype positionOf(const QString &text, qint64 offset, bool countsUtf16)
{
    if (offset <= 0)
        return 0;
    if (countsUtf16)
        return qsizetype(std::min<qint64>(offset, text.size()));
    qsizetype position = 0;
    for (qint64 n = 0; n < offset && position < text.size(); ++n)
        position += text.at(position).isHighSurrogate() && position + 1 < text.size() ? 2 : 1;
    return position;
}

qint64 byteLength(const QString &text)
{
    return text.toUtf8().size();
}

} // namespace

AtspiSession::AtspiSession(std::weak_ptr<AtspiThread> thread) : thread_(std::move(thread))
{}

AtspiSession::~AtspiSession()
{
    lastFocused_.clear();
}

bool AtspiSession::connect()
{
    if (connected_)
        return true;
    if (!AccessBusProbe::reachable())
        return false;
    if (atspi_init() > 1)
        return false; // 0: connected now, 1: already connected
    if (!context_) {
        // Our own main context: the application's GUI thread owns the default one, and this
        // thread never runs a loop, so the library must not dispatch there.
        context_ = g_main_context_new();
        atspi_set_main_context(context_);
    }
    connected_ = true;
    return true;
}

bool AtspiSession::isTrusted()
{
    if (!connect())
        return false;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return false;
    BusCall call(kDefaultTimeout);
    atspi_accessible_get_child_count(desktop.get(), call.error());
    return call.result() == AccessError::none;
}

std::optional<FocusedApplication> AtspiSession::focusedApplication()
{
    if (!connect())
        return std::nullopt;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return std::nullopt;
    int error = AccessError::none;
    for (const Ref<AtspiAccessible> &app : children(desktop.get(), kDefaultTimeout, &error)) {
        int windowError = AccessError::none;
        for (const Ref<AtspiAccessible> &window : children(app.get(), kDefaultTimeout, &windowError)) {
            if (!readStates(window.get(), kDefaultTimeout, nullptr).active)
                continue;
            BusCall call(kDefaultTimeout);
            const QString name = takeString(atspi_accessible_get_name(app.get(), call.error()));
            call.result();
            const guint pid = atspi_accessible_get_process_id(app.get(), call.error());
            if (call.result() != AccessError::none)
                return std::nullopt;
            return FocusedApplication{name, qint64(pid)};
        }
    }
    return std::nullopt;
}

std::optional<QString> AtspiSession::windowTitle(qint64 pid)
{
    Ref<AtspiAccessible> app(application(pid));
    if (!app)
        return std::nullopt;
    for (const Ref<AtspiAccessible> &window : children(app.get(), kDefaultTimeout, nullptr)) {
        if (!readStates(window.get(), kDefaultTimeout, nullptr).active)
            continue;
        BusCall call(kDefaultTimeout);
        const QString title = takeString(atspi_accessible_get_name(window.get(), call.error()));
        if (call.result() != AccessError::none || title.isEmpty())
            return std::nullopt;
        return title;
    }
    return std::nullopt;
}

AccessibleElement AtspiSession::focusedElement(qint64 pid)
{
    Ref<AtspiAccessible> app(application(pid));
    if (!app)
        return {};
    if (const auto last = lastFocused_.find(pid); last != lastFocused_.end()) {
        if (stillFocused(last->second))
            return last->second;
        lastFocused_.erase(last);
    }
    int error = AccessError::none;
    std::vector<Ref<AtspiAccessible>> windows = children(app.get(), kDefaultTimeout, &error);
    // The active window first: that is where the keyboard focus is.
    std::stable_partition(windows.begin(), windows.end(), [](const Ref<AtspiAccessible> &window) {
        return readStates(window.get(), kDefaultTimeout, nullptr).active;
    });
    for (const Ref<AtspiAccessible> &window : windows) {
        if (error == AccessError::cannotComplete)
            break;
        if (AtspiAccessible *found = searchFocused(window.get(), &error)) {
            AccessibleElement element = wrap(found);
            lastFocused_[pid] = element;
            return element;
        }
    }
    return {};
}

Outcome<ElementDescription> AtspiSession::describe(const AtspiElementToken &element)
{
    if (!connect())
        return AccessError::problem(AccessError::apiDisabled);
    AtspiAccessible *object = element.object();
    const auto timeout = element.timeout();
    BusCall call(timeout);
    const AtspiRole role = atspi_accessible_get_role(object, call.error());
    if (const int code = call.result(); code != AccessError::none)
        return AccessError::problem(code);
    int error = AccessError::none;
    const States states = readStates(object, timeout, &error);
    if (!states.ok)
        return AccessError::problem(error);
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));

    ElementDescription description;
    description.role = takeString(atspi_role_get_name(role));
    description.hasText = bool(text);
    description.editable = bool(text) && bool(editable) && states.writable();
    description.secure = role == ATSPI_ROLE_PASSWORD_TEXT;
    description.focused = states.focused;
    description.multiLine = states.multiLine;
    description.singleLine = states.singleLine;
    return description;
}

AccessibleElement AtspiSession::parent(const AtspiElementToken &element)
{
    if (!connect())
        return {};
    BusCall call(element.timeout());
    Ref<AtspiAccessible> parent(atspi_accessible_get_parent(element.object(), call.error()));
    if (call.result() != AccessError::none || !parent)
        return {};
    const AtspiRole role = atspi_accessible_get_role(parent.get(), call.error());
    if (call.result() != AccessError::none || role == ATSPI_ROLE_DESKTOP_FRAME)
        return {};
    return wrap(parent.release());
}

int AtspiSession::readRefusal(const AtspiElementToken &element)
{
    if (!connect())
        return AccessError::apiDisabled;
    int error = AccessError::none;
    if (isSecure(element.object(), element.timeout(), &error))
        return AccessError::secureField;
    if (error != AccessError::none)
        return error;
    Ref<AtspiText> text(atspi_accessible_get_text_iface(element.object()));
    return text ? AccessError::none : AccessError::attributeUnsupported;
}

Outcome<CaretText> AtspiSession::textAroundCaret(const AtspiElementToken &element, int maxBefore, int maxAfter)
{
    if (const int refusal = readRefusal(element); refusal != AccessError::none)
        return AccessError::problem(refusal);
    AtspiAccessible *object = element.object();
    const auto timeout = element.timeout();
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object));

    CaretText result;
    BusCall call(timeout);
    result.characterCount = atspi_text_get_character_count(text.get(), call.error());
    if (const int code = call.result(); code != AccessError::none)
        return AccessError::problem(code);

    Selection selection;
    if (const int code = readSelection(element, selection); code != AccessError::none)
        return AccessError::problem(code);

    // A field that shows only its placeholder says so by holding exactly that text.
    GHashTable *attributes = atspi_accessible_get_attributes(object, call.error());
    call.result();
    if (attributes && result.characterCount > 0) {
        const auto *placeholder = static_cast<const char *>(g_hash_table_lookup(attributes, "placeholder-text"));
        const QString shown = QString::fromUtf8(placeholder ? placeholder : "");
        if (!shown.isEmpty() && result.characterCount <= qint64(shown.size()) * 2) {
            const QString whole =
                takeString(atspi_text_get_text(text.get(), 0, gint(result.characterCount), call.error()));
            result.showsPlaceholder = call.result() == AccessError::none && whole == shown;
        }
    }
    if (attributes)
        g_hash_table_unref(attributes);
    if (selection.start < 0)
        return result;

    const qint64 caret = selection.start;
    const qint64 end = selection.end;
    result.caret = caret;
    result.selectionEnd = end;
    if (maxBefore > 0 && caret > 0) {
        const qint64 from = std::max<qint64>(0, caret - (maxBefore * kOffsetsPerCharacter + kExtraOffsets));
        QString before = takeString(atspi_text_get_text(text.get(), gint(from), gint(caret), call.error()));
        if (const int code = call.result(); code != AccessError::none)
            return AccessError::problem(code);
        if (from > 0)
            before = TextClusters::withoutFirst(before);
        result.before = TextClusters::last(before, maxBefore);
    }
    if (maxAfter > 0 && end < result.characterCount) {
        const qint64 to = std::min(result.characterCount, end + maxAfter * kOffsetsPerCharacter + kExtraOffsets);
        QString after = takeString(atspi_text_get_text(text.get(), gint(end), gint(to), call.error()));
        if (const int code = call.result(); code != AccessError::none)
            return AccessError::problem(code);
        if (to < result.characterCount)
            after = TextClusters::withoutLast(after);
        result.after = TextClusters::first(after, maxAfter);
    }
    AtspiTextRange *line =
        atspi_text_get_string_at_offset(text.get(), gint(caret), ATSPI_TEXT_GRANULARITY_LINE, call.error());
    if (call.result() == AccessError::none && line && line->start_offset >= 0)
        result.atLineStart = line->start_offset == caret;
    if (line) {
        g_free(line->content);
        g_free(line);
    }
    return result;
}

namespace {

// The screen extents of the character at `offset`; an empty rectangle when it has none.
QRect characterExtents(AtspiText *text, qint64 offset, BusCall &call, int *code)
{
    AtspiRect *extents = atspi_text_get_character_extents(text, gint(offset), ATSPI_COORD_TYPE_SCREEN, call.error());
    *code = call.result();
    QRect bounds;
    if (extents && *code == AccessError::none)
        bounds = QRect(extents->x, extents->y, extents->width, extents->height);
    g_free(extents);
    return bounds;
}

} // namespace

Outcome<QRect> AtspiSession::caretBounds(const AtspiElementToken &element)
{
    if (const int refusal = readRefusal(element); refusal != AccessError::none)
        return AccessError::problem(refusal);
    Ref<AtspiText> text(atspi_accessible_get_text_iface(element.object()));
    BusCall call(element.timeout());
    const gint caret = atspi_text_get_caret_offset(text.get(), call.error());
    if (const int code = call.result(); code != AccessError::none)
        return AccessError::problem(code);
    if (caret < 0)
        return AccessError::problem(AccessError::failure);
    int code = AccessError::none;
    QRect bounds = characterExtents(text.get(), caret, call, &code);
    if (code != AccessError::none)
        return AccessError::problem(code);
    if (bounds.isEmpty() && caret > 0) {
        // No character after the caret: it stands just right of the one before it.
        const QRect before = characterExtents(text.get(), caret - 1, call, &code);
        if (code != AccessError::none)
            return AccessError::problem(code);
        if (!before.isEmpty())
            bounds = QRect(before.x() + before.width(), before.y(), 0, before.height());
    }
    if (bounds.height() <= 0)
        return AccessError::problem(AccessError::failure); // the application gives no extents
    return bounds;
}

Outcome<FieldText> AtspiSession::wholeText(const AtspiElementToken &element, qint64 maxOffsets)
{
    if (const int refusal = readRefusal(element); refusal != AccessError::none)
        return AccessError::problem(refusal);
    AtspiAccessible *object = element.object();
    const auto timeout = element.timeout();
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object));

    BusCall call(timeout);
    const gint count = atspi_text_get_character_count(text.get(), call.error());
    if (const int code = call.result(); code != AccessError::none)
        return AccessError::problem(code);
    if (count > maxOffsets)
        return AccessError::problem(AccessError::failure);
    FieldText result;
    if (count > 0) {
        result.text = takeString(atspi_text_get_text(text.get(), 0, count, call.error()));
        if (const int code = call.result(); code != AccessError::none)
            return AccessError::problem(code);
    }
    Selection selection;
    if (const int code = readSelection(element, selection); code != AccessError::none)
        return AccessError::problem(code);
    if (selection.start < 0) {
        result.caret = result.text.size();
        return result;
    }
    result.caret = positionOf(result.text, selection.start, element.countsUtf16());
    result.selected = positionOf(result.text, selection.end, element.countsUtf16()) - result.caret;
    return result;
}

int AtspiSession::insertAtCaret(const AtspiElementToken &element, const QString &text)
{
    if (const int refusal = editRefusal(element); refusal != AccessError::none)
        return refusal;
    Selection selection;
    if (const int code = readSelection(element, selection); code != AccessError::none)
        return code;
    if (selection.start < 0)
        return AccessError::illegalArgument;
    AtspiAccessible *object = element.object();
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    Ref<AtspiText> textIface(atspi_accessible_get_text_iface(object));
    BusCall call(element.timeout());
    if (selection.end > selection.start) {
        atspi_editable_text_delete_text(editable.get(), gint(selection.start), gint(selection.end), call.error());
        if (const int code = call.result(); code != AccessError::none)
            return code;
    }
    const qint64 length = element.countsUtf16() ? qint64(text.size()) : qint64(text.toUcs4().size());
    // Qt programs cut the text to `length` UTF-16 units; the others take a length in bytes.
    const qint64 lengthArgument = element.countsUtf16() ? length : byteLength(text);
    const QByteArray utf8 = text.toUtf8();
    atspi_editable_text_insert_text(editable.get(), gint(selection.start), utf8.constData(), gint(lengthArgument),
                                    call.error());
    if (const int code = call.result(); code != AccessError::none)
        return code;
    // Some programs move the caret to the end of the text; put it after the inserted text.
    atspi_text_set_caret_offset(textIface.get(), gint(selection.start + length), call.error());
    call.result();
    return AccessError::none;
}

int AtspiSession::deleteText(const AtspiElementToken &element, qint64 start, qint64 end)
{
    if (const int refusal = editRefusal(element); refusal != AccessError::none)
        return refusal;
    if (start < 0 || end < start)
        return AccessError::illegalArgument;
    AtspiAccessible *object = element.object();
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    Ref<AtspiText> textIface(atspi_accessible_get_text_iface(object));
    BusCall call(element.timeout());
    atspi_editable_text_delete_text(editable.get(), gint(start), gint(end), call.error());
    if (const int code = call.result(); code != AccessError::none)
        return code;
    atspi_text_set_caret_offset(textIface.get(), gint(start), call.error());
    call.result();
    return AccessError::none;
}

int AtspiSession::setText(const AtspiElementToken &element, const QString &text)
{
    if (const int refusal = editRefusal(element); refusal != AccessError::none)
        return refusal;
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(element.object()));
    BusCall call(element.timeout());
    atspi_editable_text_set_text_contents(editable.get(), text.toUtf8().constData(), call.error());
    return call.result();
}

int AtspiSession::exposeText(qint64 pid, const QString &name)
{
    if (!connect())
        return AccessError::apiDisabled;
    // The screen-reader switch of this desktop is a lasting, desktop-wide setting that starts a
    // screen reader; it is never set on an application's behalf.
    if (name != QLatin1String(Accessibility::kManualAccessibility))
        return AccessError::attributeUnsupported;
    int error = AccessError::none;
    Ref<AtspiAccessible> app(application(pid, &error));
    if (!app)
        return error != AccessError::none ? error : AccessError::invalidElement;
    // The bus has no per-application switch: an application whose toolkit registered shows its
    // tree to whoever reads it, and one that builds it on demand builds it on this first read.
    BusCall call(kDefaultTimeout);
    atspi_accessible_get_child_count(app.get(), call.error());
    return call.result();
}

AtspiAccessible *AtspiSession::application(qint64 pid, int *error)
{
    if (!connect()) {
        if (error)
            *error = AccessError::apiDisabled;
        return nullptr;
    }
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    for (Ref<AtspiAccessible> &app : children(desktop.get(), kDefaultTimeout, error)) {
        BusCall call(kDefaultTimeout);
        const guint appPid = atspi_accessible_get_process_id(app.get(), call.error());
        if (call.result() == AccessError::none && qint64(appPid) == pid)
            return app.release();
    }
    return nullptr;
}

AtspiAccessible *AtspiSession::searchFocused(AtspiAccessible *root, int *error)
{
    std::vector<Ref<AtspiAccessible>> stack;
    stack.emplace_back(static_cast<AtspiAccessible *>(g_object_ref(root)));
    int visited = 0;
    while (!stack.empty() && visited < kMaxSearchedElements) {
        Ref<AtspiAccessible> node = std::move(stack.back());
        stack.pop_back();
        ++visited;
        const States states = readStates(node.get(), kDefaultTimeout, error);
        if (!states.ok) {
            if (error && *error == AccessError::cannotComplete)
                return nullptr;
            continue;
        }
        if (states.focused)
            return node.release();
        // Hidden parts cannot hold the focus; long lists and tables manage their own items.
        if ((!states.showing && node.get() != root) || states.managesDescendants)
            continue;
        std::vector<Ref<AtspiAccessible>> kids = children(node.get(), kDefaultTimeout, error);
        if (error && *error == AccessError::cannotComplete)
            return nullptr;
        for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
            stack.push_back(std::move(*kid));
    }
    return nullptr;
}

bool AtspiSession::stillFocused(const AccessibleElement &element)
{
    const auto *token = dynamic_cast<const AtspiElementToken *>(element.token());
    return token && readStates(token->object(), kDefaultTimeout, nullptr).focused;
}

AccessibleElement AtspiSession::wrap(AtspiAccessible *object)
{
    return AccessibleElement(std::make_shared<AtspiElementToken>(object, thread_, countsUtf16(object)));
}

bool AtspiSession::countsUtf16(AtspiAccessible *object)
{
    const AtspiObject *base = ATSPI_OBJECT(object);
    const QString bus = base->app && base->app->bus_name ? QString::fromUtf8(base->app->bus_name) : QString();
    if (const auto known = utf16Toolkits_.constFind(bus); known != utf16Toolkits_.cend())
        return *known;
    BusCall call(kDefaultTimeout);
    // The toolkit is a property of the application's root element.
    Ref<AtspiAccessible> application(atspi_accessible_get_application(object, call.error()));
    if (call.result() != AccessError::none || !application)
        return false;
    const QString toolkit = takeString(atspi_accessible_get_toolkit_name(application.get(), call.error()));
    if (call.result() != AccessError::none)
        return false;
    const bool utf16 = toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
    utf16Toolkits_.insert(bus, utf16);
    return utf16;
}

int AtspiSession::readSelection(const AtspiElementToken &element, Selection &selection)
{
    Ref<AtspiText> text(atspi_accessible_get_text_iface(element.object()));
    if (!text)
        return AccessError::attributeUnsupported;
    BusCall call(element.timeout());
    const gint selections = atspi_text_get_n_selections(text.get(), call.error());
    if (const int code = call.result(); code != AccessError::none)
        return code;
    if (selections > 0) {
        AtspiRange *range = atspi_text_get_selection(text.get(), 0, call.error());
        const int code = call.result();
        if (code == AccessError::none && range && range->start_offset >= 0 &&
            range->end_offset != range->start_offset) {
            selection.start = std::min(range->start_offset, range->end_offset);
            selection.end = std::max(range->start_offset, range->end_offset);
            g_free(range);
            return AccessError::none;
        }
        g_free(range);
        if (code == AccessError::cannotComplete)
            return code;
    }
    const gint caret = atspi_text_get_caret_offset(text.get(), call.error());
    if (const int code = call.result(); code != AccessError::none)
        return code;
    selection.start = caret < 0 ? -1 : caret;
    selection.end = selection.start;
    return AccessError::none;
}

int AtspiSession::editRefusal(const AtspiElementToken &element)
{
    if (!connect())
        return AccessError::apiDisabled;
    AtspiAccessible *object = element.object();
    const auto timeout = element.timeout();
    int error = AccessError::none;
    if (isSecure(object, timeout, &error))
        return AccessError::secureField;
    if (error != AccessError::none)
        return error;
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!editable || !text)
        return AccessError::attributeUnsupported;
    const States states = readStates(object, timeout, &error);
    if (!states.ok)
        return error;
    return states.writable() ? AccessError::none : AccessError::attributeUnsupported;
}

bool AtspiSession::isSecure(AtspiAccessible *object, std::chrono::milliseconds timeout, int *error)
{
    BusCall call(timeout);
    const AtspiRole role = atspi_accessible_get_role(object, call.error());
    if (const int code = call.result(); code != AccessError::none) {
        *error = code;
        return false;
    }
    return role == ATSPI_ROLE_PASSWORD_TEXT;
}

} // namespace ravlo
