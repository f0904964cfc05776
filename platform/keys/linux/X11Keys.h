#pragma once

#include "../Keys.h"

namespace ravlo {

// Placeholder until the X11 backend lands.
class X11Keys final : public Keys {
    Q_OBJECT
public:
    using Keys::Keys;
    bool startWatching() override { return false; }
    void stopWatching() override {}
    bool isWatching() const override { return false; }
    std::optional<QString> grabCombination(quint32, quint16, quint8) override { return QStringLiteral("no display"); }
    void releaseCombination(quint32) override {}
    bool postKey(quint16, bool) override { return false; }
    std::optional<QString> layoutName(quint16) const override { return std::nullopt; }
    QString lastError() const override { return QStringLiteral("no display"); }
};

} // namespace ravlo
