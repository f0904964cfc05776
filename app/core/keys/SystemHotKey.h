#pragma once

#include "Trigger.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <stdexcept>

namespace ravlo {

class Keys;

// One key combination claimed from the desktop for as long as the object lives: its presses
// and releases reach `onChange` (true = pressed, false = released) and no other program.
// Destroying the object gives the combination back.
//
// Each combination gets an id of its keys layer, handed out from 1 upwards per layer and never
// reused; one shared table maps the ids to their listeners, and one connection per layer to
// its combinationChanged signal delivers each press to the listener of its id only. Made,
// destroyed and called on the GUI thread (the thread of the keys layer).
class SystemHotKey {
public:
    using Listener = std::function<void(bool pressed)>;

    // The desktop refused the combination; description() is the keys layer's reason.
    class Error : public std::runtime_error {
    public:
        explicit Error(const QString &description)
            : std::runtime_error(description.toStdString()), description_(description)
        {}
        const QString &description() const { return description_; }

    private:
        QString description_;
    };

    // Claims `code` with `modifiers` (only the four known modifiers take part) through `keys`.
    // Throws Error when the desktop refuses it; no listener is kept then, and the id is spent.
    // `keys` may be destroyed before this object: that simply ends the claim.
    SystemHotKey(Keys &keys, quint16 code, KeyModifiers modifiers, Listener onChange);
    ~SystemHotKey();

    SystemHotKey(const SystemHotKey &) = delete;
    SystemHotKey &operator=(const SystemHotKey &) = delete;

    // The id of this combination in its keys layer.
    quint32 id() const { return id_; }

private:
    QPointer<Keys> keys_;
    quint32 id_ = 0;
};

} // namespace ravlo
