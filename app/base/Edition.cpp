/*
 * Turns two keys of the information list, plus the shipped model's bit width, into an edition, a
 * tier and the names shown for them. Pure functions hold the rules on given values; current() and
 * isSmall() feed them the real inputs once and keep the answers, from which tag() and
 * productName() are built.
 */
#include "Edition.h"

#include "BundleInfo.h"
#include "ShippedModel.h"

#include <QJsonValue>

namespace ravlo::Edition {
namespace {

const QString kEditionKey = QStringLiteral("RAVLOEdition");
const QString kTierKey = QStringLiteral("RAVLOTier");

} // namespace

QString rawValue(Kind kind)
{
    switch (kind) {
    case Kind::Standard:
        return QStringLiteral("standard");
    case Kind::Enterprise:
        return QStringLiteral("enterprise");
    }
    return QString();
}

std::optional<Kind> fromRawValue(const QString &raw)
{
    // Compares through rawValue() so that each spelling is written once. A new Kind must join this
    // list as well as the switch there, or its text is never recognised.
    for (const Kind kind : {Kind::Standard, Kind::Enterprise}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

Kind editionFrom(const QJsonObject &info)
{
    const QJsonValue value = info.value(kEditionKey);
    const QString text = value.isString() ? value.toString().toLower() : QString();
    return fromRawValue(text).value_or(Kind::Standard);
}

bool isSmallFrom(const QJsonObject &info, std::optional<int> shippedModelBits)
{
    // A text tier settles the matter: "large" with a 4-bit model returns false here, before the
    // bit width is looked at.
    if (const QJsonValue tier = info.value(kTierKey); tier.isString())
        return tier.toString().toLower() == QStringLiteral("small");
    return shippedModelBits == 4;
}

std::optional<QString> tagFor(Kind kind, bool small)
{
    if (kind == Kind::Enterprise)
        return QStringLiteral("ENTERPRISE");
    if (small)
        return QStringLiteral("SMALL");
    return std::nullopt;
}

QString productNameFor(Kind kind, bool small)
{
    if (kind == Kind::Enterprise)
        return QStringLiteral("RAVLO Enterprise");
    if (small)
        return QStringLiteral("RAVLO Small");
    return QStringLiteral("RAVLO");
}

Kind current()
{
    static const Kind kind = editionFrom(BundleInfo::info());
    return kind;
}

bool isSmall()
{
    static const bool small = isSmallFrom(BundleInfo::info(), ShippedModel::bits());
    return small;
}

std::optional<QString> tag()
{
    return tagFor(current(), isSmall());
}

QString productName()
{
    return productNameFor(current(), isSmall());
}

} // namespace ravlo::Edition
