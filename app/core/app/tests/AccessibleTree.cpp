/*
 * Asks a running process what its user interface shows, over the AT-SPI accessibility bus. The
 * constructor gets that bus's address from the session bus and opens the named connection the
 * queries share. One route goes from the registry to the application with the wanted pid, then to
 * its windows and down. The other starts from elements whose signals the listener collected, so
 * announceShownElements has to come first. Both end in walk, whose elements can be handed to
 * extents and text. Failures come back as an empty result or false, and some also leave a reason
 * in problem_.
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

namespace ravlo::testing {

// Keeps the elements that announce they became shown (the signal's sender and path).
class AccessibleTree::ShownListener : public QObject {
    Q_OBJECT
public:
    // In order of arrival and with repeats: an element shown twice is here twice, and walk drops
    // the second.
    std::vector<std::pair<QString, QString>> shown;

public slots:
    void stateChanged(const QDBusMessage &message)
    {
        // The second argument is the state's new value: 1 when it was switched on, 0 when it was
        // switched off. A signal with fewer arguments is ignored.
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() >= 2 && arguments.at(1).toInt() == 1)
            shown.emplace_back(message.service(), message.path());
    }
};

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
// The registry and each application use this same path for their root; the service name decides
// whose children are listed.
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// Qt looks connections up by name across the process, so the destructor has to disconnect with the
// name the constructor connected with.
const QString kConnectionName = QStringLiteral("ravlo-test-accessibility-bus");
// Bits of the element's state set (AtspiStateType).
constexpr uint kFocused = 12;
constexpr uint kShowing = 25;
// Screen coordinates (AtspiCoordType).
constexpr uint kScreen = 0;

int timeoutMs()
{
    return int(std::chrono::milliseconds(AccessibleTree::kCallTimeout).count());
}

// A path is unique only within its service, so the two travel together.
struct Reference {
    QString service;
    QString path;
};

QString accessibilityBusAddress(QString *why)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, timeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *why = QStringLiteral("the session bus names no accessibility bus: ") + reply.errorMessage();
        return {};
    }
    return reply.arguments().constFirst().toString();
}

QDBusMessage call(const Reference &at, const QString &interface, const QString &method,
                  const QList<QVariant> &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(at.service, at.path, interface, method);
    message.setArguments(arguments);
    return message;
}

// Get wraps its value in a D-Bus variant, so the answer to this message has to go through
// unwrapped before it is converted.
QDBusMessage property(const Reference &at, const QString &interface, const QString &name)
{
    return call(at, kProperties, QStringLiteral("Get"), {interface, name});
}

// The answer's first value, none for an error or no answer.
std::optional<QVariant> answer(const QDBusPendingCall &pending)
{
    // An unfinished call has no reply message yet, so callers wait for it first; otherwise a slow
    // answer would look like none.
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

QVariant unwrapped(const QVariant &value)
{
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// GetChildren's a(so).
std::vector<Reference> references(const QVariant &value)
{
    std::vector<Reference> found;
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

bool hasState(const QList<uint> &words, uint state)
{
    // The state set is a bit field spread over 32-bit words: state 25 is bit 25 of word 0, and
    // state 33 would be bit 1 of word 1. A word the answer doesn't have counts as not set.
    const qsizetype word = qsizetype(state / 32);
    return word < words.size() && (words.at(word) & (1u << (state % 32))) != 0;
}

} // namespace

// accessibilityBusAddress writes problem_ while bus_ is being initialised, so the class has to
// declare problem_ before bus_; otherwise the string would be written before it is constructed.
AccessibleTree::AccessibleTree()
    : bus_(QDBusConnection::connectToBus(accessibilityBusAddress(&problem_), kConnectionName))
{
    connected_ = bus_.isConnected();
    // A failed address lookup has already given its reason, which the connection error that
    // follows from it must not replace.
    if (!connected_ && problem_.isEmpty())
        problem_ = QStringLiteral("cannot connect to the accessibility bus: ") + bus_.lastError().message();
}

AccessibleTree::~AccessibleTree()
{
    QDBusConnection::disconnectFromBus(kConnectionName);
}

std::optional<QString> AccessibleTree::serviceOf(qint64 pid)
{
    const std::optional<QVariant> applications =
        answer(bus_, call({kRegistry, kRoot}, kAccessible, QStringLiteral("GetChildren")));
    if (!applications) {
        problem_ = QStringLiteral("the accessibility registry lists no applications");
        return std::nullopt;
    }
    // A service whose pid cannot be had compares unequal and is passed over. When no application
    // matches, problem_ stays as it was, unlike when the registry fails to answer.
    for (const Reference &application : references(*applications))
        if (pidOf(application.service) == pid)
            return application.service;
    return std::nullopt;
}

// The bus daemon itself answers this, and it has to be the accessibility bus's daemon, since the
// service names come from that bus.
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
    if (!connected_)
        return {};
    const std::optional<QString> service = serviceOf(pid);
    if (!service)
        return {};
    const std::optional<QVariant> windows =
        answer(bus_, call({*service, kRoot}, kAccessible, QStringLiteral("GetChildren")));
    if (!windows)
        return {};
    // The walk starts at the windows, so the application's root is not among the elements
    // returned.
    std::vector<std::pair<QString, QString>> level;
    for (const Reference &window : references(*windows))
        level.emplace_back(window.service, window.path);
    return walk(level);
}

// Level by level, every question of a level asked at once; each element once.
std::vector<AccessibleTree::Element> AccessibleTree::walk(std::vector<std::pair<QString, QString>> start)
{
    std::vector<Element> elements;
    // Keyed by service and path, with a space between them that neither can contain. It also ends
    // the walk should children ever lead back to an element already visited.
    QSet<QString> seen;
    std::vector<Reference> level;
    for (const auto &[service, path] : start)
        level.push_back({service, path});
    while (!level.empty()) {
        struct Questions {
            Reference at;
            QDBusPendingCall role, name, state, children;
        };
        std::vector<Questions> asked;
        asked.reserve(level.size());
        // The four calls for each element go out before the first wait: ten elements put 40 calls
        // under way together, so a level costs roughly one round trip instead of 40.
        for (const Reference &at : level) {
            const QString key = at.service + QLatin1Char(' ') + at.path;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            asked.push_back({at, bus_.asyncCall(call(at, kAccessible, QStringLiteral("GetRoleName")), timeoutMs()),
                             bus_.asyncCall(property(at, kAccessible, QStringLiteral("Name")), timeoutMs()),
                             bus_.asyncCall(call(at, kAccessible, QStringLiteral("GetState")), timeoutMs()),
                             bus_.asyncCall(call(at, kAccessible, QStringLiteral("GetChildren")), timeoutMs())});
        }
        std::vector<Reference> next;
        for (Questions &questions : asked) {
            for (QDBusPendingCall *pending : {&questions.role, &questions.name, &questions.state, &questions.children})
                pending->waitForFinished();
            const std::optional<QVariant> role = answer(questions.role);
            const std::optional<QVariant> state = answer(questions.state);
            if (!role || !state)
                continue; // gone meanwhile
            const auto states = qdbus_cast<QList<uint>>(*state);
            // Skipping here also leaves out the children, so nothing below a hidden element is
            // reached through it.
            if (!hasState(states, kShowing))
                continue;
            // A missing name doesn't drop the element, as a missing role or state does; it is kept
            // with an empty name.
            const std::optional<QVariant> name = answer(questions.name);
            elements.push_back({questions.at.service, questions.at.path, role->toString(),
                                name ? unwrapped(*name).toString() : QString(), true, hasState(states, kFocused)});
            if (const std::optional<QVariant> children = answer(questions.children)) {
                const std::vector<Reference> below = references(*children);
                next.insert(next.end(), below.begin(), below.end());
            }
        }
        level = std::move(next);
    }
    return elements;
}

bool AccessibleTree::announceShownElements()
{
    if (!connected_)
        return false;
    if (!listener_) {
        listener_ = std::make_unique<ShownListener>();
        // The empty service and path match every sender, and the argument list lets through only
        // signals whose first argument is "showing". They reach the slot through the event loop,
        // which has to run before shownSinceForgotten can see them.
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
    pending.waitForFinished();
    if (pending.isError()) {
        problem_ = QStringLiteral("the registry refused the events: ") + pending.error().message();
        return false;
    }
    return true;
}

// Call it just before the action whose effect is to be observed, so that earlier announcements
// don't count.
void AccessibleTree::forgetShown()
{
    if (listener_)
        listener_->shown.clear();
}

std::vector<AccessibleTree::Element> AccessibleTree::shownSinceForgotten(qint64 pid)
{
    if (!listener_)
        return {};
    std::vector<std::pair<QString, QString>> start;
    // Remembers the pid check for each service: 50 signals from two services cost two questions to
    // the bus, not 50.
    QHash<QString, bool> ours;
    for (const auto &[service, path] : listener_->shown) {
        if (!ours.contains(service))
            ours.insert(service, pidOf(service) == pid);
        if (ours.value(service))
            start.emplace_back(service, path);
    }
    // The walk reads each state afresh, so an element hidden again since its signal is left out,
    // while showing children of an announced element are included. The collected list is kept, so
    // another call starts from the same elements.
    return walk(start);
}

std::optional<AccessibleTree::Element> AccessibleTree::find(qint64 pid, const QString &role, const QString &name)
{
    // Both strings have to match exactly. With several matches the one nearest the windows wins,
    // because walk lists elements level by level.
    for (Element &element : showingElements(pid))
        if (element.role == role && element.name == name)
            return std::move(element);
    return std::nullopt;
}

std::optional<QRect> AccessibleTree::extents(const Element &element)
{
    // The variant has to hold an unsigned integer, as kScreen is, because its type sets the D-Bus
    // signature of the argument.
    const std::optional<QVariant> box =
        answer(bus_, call({element.service, element.path}, QStringLiteral("org.a11y.atspi.Component"),
                          QStringLiteral("GetExtents"), {QVariant::fromValue(kScreen)}));
    if (!box)
        return std::nullopt;
    std::array<int, 4> values{};
    const auto argument = box->value<QDBusArgument>();
    argument.beginStructure();
    argument >> values[0] >> values[1] >> values[2] >> values[3];
    argument.endStructure();
    // The four numbers are x, y, width and height: 10, 20, 300, 40 gives a rectangle whose right()
    // is 309, as QRect counts the last pixel inside.
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<QString> AccessibleTree::text(const Element &element)
{
    const Reference at{element.service, element.path};
    const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
    // The count serves as GetText's end offset, so a text of five characters is asked for as 0 to
    // 5. An empty text gives an empty string, whereas none means that one of the two calls failed.
    const std::optional<QVariant> count = answer(bus_, property(at, textInterface, QStringLiteral("CharacterCount")));
    if (!count)
        return std::nullopt;
    const std::optional<QVariant> text =
        answer(bus_, call(at, textInterface, QStringLiteral("GetText"), {0, unwrapped(*count).toInt()}));
    return text ? std::optional<QString>(text->toString()) : std::nullopt;
}

} // namespace ravlo::testing

#include "AccessibleTree.moc"
