#pragma once

#include <QByteArrayView>

#include <optional>

namespace ravlo {

// The "some avg10" figure of a pressure stall file such as /proc/pressure/memory, whose text
// reads
//     some avg10=0.12 avg60=0.05 avg300=0.01 total=123456
//     full avg10=0.00 avg60=0.00 avg300=0.00 total=6543
// that is, the share of the last 10 s, in percent (0 to 100), in which at least one task was
// stalled waiting for memory. None when the text has no "some" line or that line no readable
// avg10 field.
std::optional<double> someAvg10(QByteArrayView text);

} // namespace ravlo
