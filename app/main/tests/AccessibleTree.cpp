/*
 * Reads another program's widgets by asking the accessibility bus with blocking calls. A process
 * id is first matched to a bus name through the registry, that name's root gives the windows, and
 * walk() goes down from them one level at a time. Popups that hang under no window are reached
 * another way: a listener collects the elements that announce themselves, and these become the
 * starting level of the same walk. Elements are snapshots; a later question about one goes to the
 * bus again by its service and path.
 */
#include "AccessibleTree.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <array>

#include <atspi/atspi-constants.h>

namespace ravlo::testing {

namespace {

// An element on the bus: its program's name there and its object.
struct Reference {
    // A path is unique only within its service, so the two always travel together.
    QString service;
    QString path;
};

} // namespace

// Keeps the elements that announce they became shown (the signal's sender and path).
class AccessibleTree::ShownListener : public QObject {
    Q_OBJECT
public:
    // Grows as the thread's event loop delivers signals, so events must have been processed before
    // it is read. An element that was shown twice is in it twice.
    std::vector<Reference> shown;

public slots:
    // The connection lets through only changes of the "showing" state; the second argument is its
    // new value, 1 for shown and 0 for hidden.
    void stateChanged(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() >= 2 && arguments.at(1).toInt() == 1)
            shown.push_back({message.service(), message.path()});
    }
};

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// Qt keeps the connection under this name, and the destructor closes it by the name, so two trees
// alive at once in a process would share one connection.
const QString kConnectionName = QStringLiteral("ravlo-test-accessibility-bus");

int timeoutMs()
{
    // D-Bus calls take milliseconds: 10 seconds become 10000.
    return int(std::chrono::milliseconds(AccessibleTree::kCallTimeout).count());
}

QDBusMessage call(const Reference &at, const QString &interface, const QString &method,
                  const QList<QVariant> &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(at.service, at.path, interface, method);
    message.setArguments(arguments);
    return message;
}

// The answer to Get is wrapped in a variant; unwrapped() takes the value out.
QDBusMessage property(const Reference &at, const QString &interface, const QString &name)
{
    return call(at, kProperties, QStringLiteral("Get"), {interface, name});
}

// The answer's first value, none for an error or no answer.
std::optional<QVariant> answer(const QDBusPendingCall &pending)
{
    // The call must have finished: the reply of one still pending is an invalid message, which
    // would read here as no answer.
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

std::optional<QVariant> answer(QDBusConnection &bus, const QDBusMessage &message)
{
    QDBusPendingCall pending = bus.asyncCall(message, timeoutMs());
    pending.waitForFinished();
    return answer(pending);
}

// Values that come without a wrapper are returned as they are, so callers need not know which kind
// they have.
QVariant unwrapped(const QVariant &value)
{
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// GetChildren's a(so).
std::vector<Reference> references(const QVariant &value)
{
    std::vector<Reference> found;
    // The argument is a cursor over the message: the reads must follow the signature exactly, each
    // begin matched by its end, or the following fields are misread.
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Reference reference;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> reference.service >> path;
        argument.endStructure();
        reference.path = path.path();
        found.push_back(reference);
    }
    argument.endArray();
    return found;
}

// The state set's words, the states (AtspiStateType) numbered from the low bit of the first.
bool hasState(const QList<uint> &words, AtspiStateType state)
{
    // State 37, for example, is bit 5 of the second word (37 / 32 = 1, 37 % 32 = 5). A state
    // beyond the words that were sent counts as not set.
    const auto bit = uint(state);
    const qsizetype word = qsizetype(bit / 32);
    return word < words.size() && (words.at(word) & (1u << (bit % 32))) != 0;
}

// An element as it answered, with the elements below it.
struct Answered {
    AccessibleTree::Element element;
    std::vector<Reference> children;
};

// What the elements of `level` are, every question asked at once; an element that does not
// answer (it went away) is left out.
std::vector<Answered> askAbout(QDBusConnection &bus, const std::vector<Reference> &level)
{
    // The four calls of one element while they are under way, kept with the reference they were
    // sent to.
    struct Questions {
        Reference at;
        QDBusPendingCall role, name, state, children;
    };
    std::vector<Questions> asked;
    asked.reserve(level.size());
    // The calls for the whole level are sent before the first wait, so a level costs about as long
    // as its slowest answer, not the sum of them all.
    for (const Reference &at : level)
        asked.push_back({at, bus.asyncCall(call(at, kAccessible, QStringLiteral("GetRoleName")), timeoutMs()),
                         bus.asyncCall(property(at, kAccessible, QStringLiteral("Name")), timeoutMs()),
                         bus.asyncCall(call(at, kAccessible, QStringLiteral("GetState")), timeoutMs()),
                         bus.asyncCall(call(at, kAccessible, QStringLiteral("GetChildren")), timeoutMs())});
    std::vector<Answered> answered;
    for (Questions &questions : asked) {
        for (QDBusPendingCall *pending : {&questions.role, &questions.name, &questions.state, &questions.children})
            pending->waitForFinished();
        const std::optional<QVariant> role = answer(questions.role);
        const std::optional<QVariant> state = answer(questions.state);
        // Role and states are required. A missing name or list of children only leaves that part
        // empty, and the element stays.
        if (!role || !state)
            continue; // gone meanwhile
        const auto states = qdbus_cast<QList<uint>>(*state);
        const std::optional<QVariant> name = answer(questions.name);
        const std::optional<QVariant> children = answer(questions.children);
        // An element that has the selected state without being selectable is not counted as
        // selected.
        answered.push_back(
            {{.service = questions.at.service,
              .path = questions.at.path,
              .role = role->toString(),
              .name = name ? unwrapped(*name).toString() : QString(),
              .showing = hasState(states, ATSPI_STATE_SHOWING),
              .focused = hasState(states, ATSPI_STATE_FOCUSED),
              .selected = hasState(states, ATSPI_STATE_SELECTABLE) && hasState(states, ATSPI_STATE_SELECTED)},
             children ? references(*children) : std::vector<Reference>()});
    }
    return answered;
}

enum class Below {
    Showing, // the showing elements: nothing below an element that is not showing
    Everything,
};

// The elements from `level` down, level by level, every question of a level asked at once;
// each element once.
std::vector<AccessibleTree::Element> walk(QDBusConnection &bus, std::vector<Reference> level, Below below)
{
    std::vector<AccessibleTree::Element> elements;
    // Holds for the whole walk, not just one level, so an element that is reachable twice is
    // reported once and a cycle in the tree cannot keep the loop running.
    QSet<QString> seen;
    while (!level.empty()) {
        std::vector<Reference> unseen;
        for (const Reference &at : level) {
            // A bus name contains no space, so the separator keeps two different pairs from giving
            // the same key.
            const QString key = at.service + QLatin1Char(' ') + at.path;
            if (!seen.contains(key)) {
                seen.insert(key);
                unseen.push_back(at);
            }
        }
        std::vector<Reference> next;
        for (Answered &answered : askAbout(bus, unseen)) {
            // Skipping here also drops the element's children, which cuts off the whole branch
            // below it.
            if (below == Below::Showing && !answered.element.showing)
                continue;
            elements.push_back(std::move(answered.element));
            next.insert(next.end(), answered.children.begin(), answered.children.end());
        }
        // The loop ends when no element of the level had children to follow.
        level = std::move(next);
    }
    return elements;
}

// The windows of the program that has `service` on the bus (its root's children).
std::vector<Reference> windowsOf(QDBusConnection &bus, const QString &service)
{
    const std::optional<QVariant> windows =
        answer(bus, call({service, kRoot}, kAccessible, QStringLiteral("GetChildren")));
    return windows ? references(*windows) : std::vector<Reference>();
}

} // namespace

std::optional<QString> AccessibleTree::busAddress(QString *why)
{
    // The launcher sits on the ordinary session bus; only the address it returns leads to the
    // separate accessibility bus.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, timeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *why = QStringLiteral("the session bus names no accessibility bus: ") + reply.errorMessage();
        return std::nullopt;
    }
    return reply.arguments().constFirst().toString();
}

// busAddress() may already have filled problem_ while bus_ was being set up. That reason is the
// more precise one, so the connection's own error is recorded only when there is none.
AccessibleTree::AccessibleTree()
    : bus_(QDBusConnection::connectToBus(busAddress(&problem_).value_or(QString()), kConnectionName))
{
    connected_ = bus_.isConnected();
    if (!connected_ && problem_.isEmpty())
        problem_ = QStringLiteral("cannot connect to the accessibility bus: ") + bus_.lastError().message();
}

AccessibleTree::~AccessibleTree()
{
    QDBusConnection::disconnectFromBus(kConnectionName);
}

// The children of the registry's root are the running applications. They are asked for their
// process ids one after the other until one matches; a name whose id cannot be learned compares
// unequal and is passed over.
std::optional<QString> AccessibleTree::serviceOf(qint64 pid)
{
    if (!connected_)
        return std::nullopt;
    const std::optional<QVariant> applications =
        answer(bus_, call({kRegistry, kRoot}, kAccessible, QStringLiteral("GetChildren")));
    if (!applications) {
        problem_ = QStringLiteral("the accessibility registry lists no applications");
        return std::nullopt;
    }
    for (const Reference &application : references(*applications))
        if (pidOf(application.service) == pid)
            return application.service;
    return std::nullopt;
}

// The question goes to the bus itself, which knows the process behind each connection, so the
// program need not answer.
std::optional<qint64> AccessibleTree::pidOf(const QString &service)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask.setArguments({service});
    if (const std::optional<QVariant> id = answer(bus_, ask))
        return qint64(id->toUInt());
    return std::nullopt;
}

std::vector<AccessibleTree::Element> AccessibleTree::showingElements(qint64 pid)
{
    const std::optional<QString> service = serviceOf(pid);
    return service ? walk(bus_, windowsOf(bus_, *service), Below::Showing) : std::vector<Element>();
}

bool AccessibleTree::announceShownElements()
{
    if (!connected_)
        return false;
    // The listener is made once. A later call keeps it and what it has collected, and only
    // registers the events again.
    if (!listener_) {
        listener_ = std::make_unique<ShownListener>();
        // Empty service and path match every sender and object. The list filters on the signal's
        // first argument, so other state changes never reach the slot.
        if (!bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                          QStringLiteral("StateChanged"), {QStringLiteral("showing")}, QString(), listener_.get(),
                          SLOT(stateChanged(QDBusMessage)))) {
            problem_ = QStringLiteral("cannot listen to the accessibility bus's events: ") + bus_.lastError().message();
            return false;
        }
    }
    // "object:", every event of the elements: Qt reads the bare category in this spelling (its
    // finer event names it expects in a spelling of its own).
    QDBusPendingCall pending = bus_.asyncCall(
        call({kRegistry, QStringLiteral("/org/a11y/atspi/registry")}, QStringLiteral("org.a11y.atspi.Registry"),
             QStringLiteral("RegisterEvent"), {QStringLiteral("object:"), QStringList(), QString()}),
        timeoutMs());
    // Waiting for the registry's reply means that a program started after a true return finds the
    // request already recorded.
    pending.waitForFinished();
    if (pending.isError()) {
        problem_ = QStringLiteral("the registry refused the events: ") + pending.error().message();
        return false;
    }
    return true;
}

void AccessibleTree::forgetShown()
{
    if (listener_)
        listener_->shown.clear();
}

std::vector<AccessibleTree::Element> AccessibleTree::shownSinceForgotten(qint64 pid)
{
    if (!listener_)
        return {};
    std::vector<Reference> start;
    // Remembers for each bus name whether it belongs to the program, so a program that announced
    // many elements costs one question rather than one for each.
    QHash<QString, bool> ours;
    for (const Reference &element : listener_->shown) {
        if (!ours.contains(element.service))
            ours.insert(element.service, pidOf(element.service) == pid);
        if (ours.value(element.service))
            start.push_back(element);
    }
    // The walk asks for the states afresh: an element hidden again since its announcement is left
    // out, and duplicates fall away.
    return walk(bus_, start, Below::Showing);
}

// The whole showing tree is read before the comparison, and of several matches the one nearest the
// windows wins, since the walk goes level by level.
std::optional<AccessibleTree::Element> AccessibleTree::find(qint64 pid, const QString &role, const QString &name)
{
    for (Element &element : showingElements(pid))
        if (element.role == role && element.name == name)
            return std::move(element);
    return std::nullopt;
}

// The answer is one structure of x, y, width and height in screen coordinates: 10, 20, 300, 40 is
// a rectangle 300 wide whose left edge is at 10.
std::optional<QRect> AccessibleTree::extents(const Element &element)
{
    const std::optional<QVariant> box =
        answer(bus_, call({element.service, element.path}, QStringLiteral("org.a11y.atspi.Component"),
                          QStringLiteral("GetExtents"), {QVariant::fromValue(uint(ATSPI_COORD_TYPE_SCREEN))}));
    if (!box)
        return std::nullopt;
    std::array<int, 4> values{};
    const auto argument = box->value<QDBusArgument>();
    argument.beginStructure();
    argument >> values[0] >> values[1] >> values[2] >> values[3];
    argument.endStructure();
    return QRect(values[0], values[1], values[2], values[3]);
}

// Asks for the length first, then for that range: with 5 characters it requests 0 to 5. The text
// may change between the two questions, so the result fits the length read first.
std::optional<QString> AccessibleTree::text(const Element &element)
{
    const Reference at{element.service, element.path};
    const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
    const std::optional<QVariant> count = answer(bus_, property(at, textInterface, QStringLiteral("CharacterCount")));
    if (!count)
        return std::nullopt;
    const std::optional<QVariant> text =
        answer(bus_, call(at, textInterface, QStringLiteral("GetText"), {0, unwrapped(*count).toInt()}));
    return text ? std::optional<QString>(text->toString()) : std::nullopt;
}

// An empty list means that the window is there with nothing selected, which callers can tell from
// no window at all.
std::optional<std::vector<AccessibleTree::Element>> AccessibleTree::selectedIn(qint64 pid, const QString &title)
{
    const std::optional<QString> service = serviceOf(pid);
    if (!service)
        return std::nullopt;
    for (const Answered &window : askAbout(bus_, windowsOf(bus_, *service))) {
        if (!window.element.showing || window.element.name != title)
            continue;
        std::vector<Element> selected;
        // The walk starts at the window itself and asks about it again, so the window too would be
        // listed if it were selected.
        for (Element &element : walk(bus_, {{window.element.service, window.element.path}}, Below::Everything))
            if (element.selected)
                selected.push_back(std::move(element));
        return selected;
    }
    return std::nullopt;
}

} // namespace ravlo::testing

#include "AccessibleTree.moc"
