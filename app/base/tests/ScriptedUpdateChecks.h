#pragma once

#include "base/UpdateChecks.h"

#include <QString>

#include <vector>

namespace ravlo::testing {

// An updater whose flag and version the test sets, and which keeps what it was asked: each
// value written to its flag, in order, and the number of checks asked for. A check does nothing
// else.
class ScriptedUpdateChecks final : public UpdateChecks {
public:
    bool automaticallyChecks() const override { return flag; }
    void setAutomaticallyChecks(bool on) override
    {
        flag = on;
        writes.push_back(on);
    }
    void checkForUpdates() override { ++checks; }
    QString version() const override { return shownVersion; }

    bool flag = true;
    QString shownVersion = QStringLiteral("2.7.1");
    std::vector<bool> writes;
    int checks = 0;
};

} // namespace ravlo::testing
