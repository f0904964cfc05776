#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace ravlo {

// Which flavour of the application this build is. The flavour comes from the keys
// "RAVLOEdition" and "RAVLOTier" of resources/info.json (written by the build), so one code
// base yields every flavour; when the tier key is absent, a 4-bit shipped model marks the small
// tier.
//
// current() and isSmall() are worked out once per process, at first use, and never change
// afterwards (safe against concurrent first use); tag() and productName() are derived from them
// at each call. The *For / *From functions are the same rules on given values.
namespace Edition {

enum class Kind { Standard, Enterprise };

// "standard" / "enterprise".
QString rawValue(Kind kind);
// The case whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<Kind> fromRawValue(const QString &raw);

// The build's edition and tier.
Kind current();
bool isSmall();
// "ENTERPRISE", "SMALL" or none; the enterprise edition wins over the small tier.
std::optional<QString> tag();
// "RAVLO Enterprise", "RAVLO Small" or "RAVLO".
QString productName();

// "RAVLOEdition" lower-cased when it is text, else the empty text; enterprise when that is
// "enterprise", standard for anything else.
Kind editionFrom(const QJsonObject &info);
// When "RAVLOTier" is text: whether it lower-cases to "small" (whatever the model). Otherwise
// whether the shipped model's bit width is known and is 4.
bool isSmallFrom(const QJsonObject &info, std::optional<int> shippedModelBits);
std::optional<QString> tagFor(Kind kind, bool small);
QString productNameFor(Kind kind, bool small);

} // namespace Edition
} // namespace ravlo
