#include "Acknowledgements.h"

#include <nlohmann/json.hpp>

namespace ravlo::shell {
namespace {

using Json = nlohmann::json;

// Every step checks the key and its type itself, so that the rules stay visible: a required
// key must be there with its type; an optional one may be missing or null, else it must have
// its type. A failed check throws Unreadable, which decode() turns into none.
struct Unreadable {};

const Json &required(const Json &object, const char *key, Json::value_t type)
{
    const auto found = object.find(key);
    if (found == object.end() || found->type() != type)
        throw Unreadable{};
    return *found;
}

QString requiredText(const Json &object, const char *key)
{
    return QString::fromStdString(required(object, key, Json::value_t::string).get<std::string>());
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw Unreadable{};
    return QString::fromStdString(found->get<std::string>());
}

const Json &object(const Json &value)
{
    if (!value.is_object())
        throw Unreadable{};
    return value;
}

Acknowledgements::Entry entryFrom(const Json &value)
{
    const Json &json = object(value);
    return {requiredText(json, "name"), requiredText(json, "license"), optionalText(json, "by"),
            optionalText(json, "changes")};
}

Acknowledgements::Group groupFrom(const Json &value)
{
    const Json &json = object(value);
    Acknowledgements::Group group{requiredText(json, "title"), {}};
    for (const Json &entry : required(json, "entries", Json::value_t::array))
        group.entries.append(entryFrom(entry));
    return group;
}

} // namespace

std::optional<Acknowledgements> Acknowledgements::decode(const QByteArray &json)
{
    const Json document = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return std::nullopt;
    try {
        const Json &top = object(document);
        Acknowledgements acknowledgements;
        for (const Json &group : required(top, "groups", Json::value_t::array))
            acknowledgements.groups.append(groupFrom(group));
        acknowledgements.footnote = optionalText(top, "footnote");
        return acknowledgements;
    } catch (const Unreadable &) {
        return std::nullopt;
    }
}

} // namespace ravlo::shell
