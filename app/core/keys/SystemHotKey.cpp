#include "SystemHotKey.h"

#include "keys/Keys.h"

#include <QHash>
#include <QObject>

#include <mutex>
#include <utility>

namespace ravlo {
namespace {

// What the class shares between all its objects, per keys layer: the id counter and the
// listeners by id. `mutex` guards all of it; listeners are called with it released, so a
// listener may claim or drop combinations.
struct Layer {
    quint32 nextId = 0;
    QHash<quint32, SystemHotKey::Listener> listeners;
};

std::mutex mutex;
QHash<const Keys *, Layer> &layers()
{
    static QHash<const Keys *, Layer> table;
    return table;
}

void deliver(const Keys *keys, quint32 id, bool pressed)
{
    SystemHotKey::Listener listener;
    {
        const std::lock_guard lock(mutex);
        const auto layer = layers().constFind(keys);
        if (layer == layers().cend())
            return;
        listener = layer->listeners.value(id);
    }
    // A press of a combination no longer claimed is answered by nobody.
    if (listener)
        listener(pressed);
}

// Connects the layer's combination signal to the shared table, once per layer, and forgets
// the layer when it is destroyed. Called with `mutex` held.
void connectLayerIfNeeded(Keys &keys)
{
    if (layers().contains(&keys))
        return;
    layers().insert(&keys, Layer{});
    const Keys *key = &keys;
    QObject::connect(&keys, &Keys::combinationChanged, &keys,
                     [key](quint32 id, bool pressed) { deliver(key, id, pressed); });
    QObject::connect(&keys, &QObject::destroyed, [key] {
        const std::lock_guard lock(mutex);
        layers().remove(key);
    });
}

} // namespace

SystemHotKey::SystemHotKey(Keys &keys, quint16 code, KeyModifiers modifiers, Listener onChange) : keys_(&keys)
{
    {
        const std::lock_guard lock(mutex);
        connectLayerIfNeeded(keys);
        id_ = ++layers()[&keys].nextId;
    }
    if (const Outcome<> grabbed = keys.grabCombination(id_, code, modifiers.known().rawValue()); !grabbed)
        throw Error(grabbed.error().text);
    const std::lock_guard lock(mutex);
    layers()[&keys].listeners.insert(id_, std::move(onChange));
}

SystemHotKey::~SystemHotKey()
{
    Keys *keys = keys_.data();
    if (!keys)
        return;
    keys->releaseCombination(id_);
    const std::lock_guard lock(mutex);
    if (const auto layer = layers().find(keys); layer != layers().end())
        layer->listeners.remove(id_);
}

} // namespace ravlo
