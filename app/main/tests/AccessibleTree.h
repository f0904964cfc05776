#pragma once

// Another program's widgets as the accessibility bus (AT-SPI 2) shows them, read over D-Bus
// with a connection of Qt's own, as a screen reader reads them: the elements of its windows with
// their role, name, states, place on the screen and text. It does not use libatspi, which the
// harness's accessibility layer drives from a thread of its own and which is not thread-safe.
//
// Every call waits at most kCallTimeout for each answer; an element that does not answer (it
// went away) is left out.

#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo::testing {

class AccessibleTree {
public:
    static constexpr std::chrono::seconds kCallTimeout{10};

    struct Element {
        QString service; // its program's name on the bus
        QString path;    // its object there
        QString role;    // the bus's role name: "push button", "text", "frame"...
        QString name;
        bool showing = false;  // it and its ancestors are shown
        bool focused = false;  // it has the keyboard focus
        bool selected = false; // it is a selectable child (a row of a list or a sidebar) and selected
    };

    // The accessibility bus's address, as its launcher gives it out on the session bus; none
    // (and `why` set) when the session bus names none.
    static std::optional<QString> busAddress(QString *why);

    // Connects to the accessibility bus that the session bus names.
    AccessibleTree();
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree &) = delete;
    AccessibleTree &operator=(const AccessibleTree &) = delete;

    bool isConnected() const { return connected_; }
    // Why the last call failed.
    const QString &problem() const { return problem_; }

    // Every element of the program `pid` that is showing, its windows first, then their
    // descendants level by level (nothing below an element that is not showing); empty when
    // the program is not on the bus.
    std::vector<Element> showingElements(qint64 pid);
    // The first of them with `role` and `name`.
    std::optional<Element> find(qint64 pid, const QString &role, const QString &name);
    // Where the element is on the screen (its Component extents); none when it says nothing.
    std::optional<QRect> extents(const Element &element);
    // The element's whole text (its Text interface); none when it has none.
    std::optional<QString> text(const Element &element);
    // The selected elements of the showing window titled `title` of the program `pid` and of
    // everything below it, showing or not (a hidden page's too), level by level; none while
    // the program shows no window so titled.
    std::optional<std::vector<Element>> selectedIn(qint64 pid, const QString &title);

    // Listens to the elements that announce becoming shown, and asks every program on the bus
    // to announce its elements' changes. A program reads which announcements are wanted when it
    // starts, so this is called before the program starts. Elements without a place in their
    // program's tree of windows (a popup window's, which Qt leaves out of it) are found so.
    bool announceShownElements();
    // Forgets the elements announced so far.
    void forgetShown();
    // The elements of the program `pid` that announced becoming shown since forgetShown() (or
    // since announceShownElements()), with their showing descendants, as they are now.
    std::vector<Element> shownSinceForgotten(qint64 pid);

private:
    class ShownListener;

    std::optional<QString> serviceOf(qint64 pid);
    std::optional<qint64> pidOf(const QString &service);

    QString problem_; // first: the connection's setup writes into it
    QDBusConnection bus_;
    std::unique_ptr<ShownListener> listener_;
    bool connected_ = false;
};

} // namespace ravlo::testing
