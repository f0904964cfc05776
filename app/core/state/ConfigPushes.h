#pragma once

#include <engine/protocol/EngineRequests.h>
#include <engine/protocol/JSONValue.h>
#include <engine/protocol/Param.h>

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

namespace ravlo {

// The engine's settings pushes ("config_set" with {"config": …}), sent one after another in the
// order they were asked for. Each request travels on a connection of its own, so two pushes sent
// at once could be applied in either order and leave the engine with the older value while the
// settings show the newer; here a push goes out only once the one before it has been answered
// (whatever the answer). Every push is sent: none is merged with another or dropped.
//
// `done` runs on the GUI thread with the push's reply, and not at all once `context` is gone
// (the push is still sent). GUI thread only; `requests` must outlive the object.
class ConfigPushes : public QObject {
    Q_OBJECT
public:
    static constexpr char kCommand[] = "config_set";

    using Done = std::function<void(const EngineRequests::Reply<JSONValue::Object> &)>;

    explicit ConfigPushes(EngineRequests &requests, QObject *parent = nullptr);

    void push(Param::Object config, const QObject *context = nullptr, Done done = {});

    // Pushes asked for and not answered yet (the one on its way included).
    qsizetype pending() const { return qsizetype(queue_.size()); }

private:
    struct Push {
        Param::Object config;
        QPointer<const QObject> context;
        bool hasContext = false;
        Done done;
    };

    void sendNext();

    EngineRequests &requests_;
    std::deque<Push> queue_;
    bool sending_ = false;
};

} // namespace ravlo
