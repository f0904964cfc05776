#pragma once

#include <engine/protocol/DictionaryReply.h>

#include <QObject>

#include <optional>

namespace ravlo::shell {

// What the tray panel asks of the learned vocabulary: the engine's dictionary as last read, a
// refresh of it, and a notice when it changes. GUI thread only.
class LearnedWords : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // None until the first successful refresh.
    virtual const std::optional<DictionaryReply> &dictionary() const = 0;
    // Asks the engine for the dictionary; returns at once, dictionaryChanged() follows an answer.
    virtual void refreshDictionary() = 0;

signals:
    void dictionaryChanged();
};

} // namespace ravlo::shell
