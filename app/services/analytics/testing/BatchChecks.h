#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

namespace ravlo::testing {

// The checks the test batch endpoint holds a batch request against (TestBatchEndpoint.h says
// which). `body` is the request's body as sent; the result has one sentence per breach, each
// naming the event by its place in the batch (from 1) and its name, and is empty for a batch
// that keeps every rule. `json` receives the parsed body (empty when it is not a JSON object).
QStringList batchViolations(const QByteArray &body, QJsonObject &json);

} // namespace ravlo::testing
