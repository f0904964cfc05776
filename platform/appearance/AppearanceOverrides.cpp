/*
 * Lets two environment variables pin the values of an appearance. The variables are read once,
 * when the backend is wrapped; the wrapper then owns the backend, answers pinned values itself and
 * passes the open ones through, signals included.
 */
#include "AppearanceOverrides.h"

#include "AppearanceLog.h"

#include <QString>

namespace ravlo {

Q_LOGGING_CATEGORY(appearanceLog, "app")

namespace {

// The fixed value named by the environment variable `name`: `whenTrue` gives true, `whenFalse`
// false; unset or empty, none; another value, none and one warning line.
std::optional<bool> overrideFrom(const char *name, QLatin1String whenTrue, QLatin1String whenFalse)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return std::nullopt;
    // The match is exact and case counts: "Dark" is no match for "dark" and ends in the warning
    // below.
    if (value == whenTrue)
        return true;
    if (value == whenFalse)
        return false;
    qCWarning(appearanceLog).noquote()
        << QStringLiteral("%1=%2 is ignored: it takes %3 or %4").arg(QLatin1String(name), value, whenTrue, whenFalse);
    return std::nullopt;
}

} // namespace

AppearanceOverrides::AppearanceOverrides(std::unique_ptr<Appearance> backend, std::optional<bool> dark,
                                         std::optional<bool> reduceMotion)
    : backend_(std::move(backend)), dark_(dark), reduceMotion_(reduceMotion)
{
    // This asks whether a value was given, not whether it is true: "light" stores false and still
    // counts as fixed, so the backend's signal is left unconnected.
    if (!dark_)
        connect(backend_.get(), &Appearance::darkChanged, this, &Appearance::darkChanged);
    if (!reduceMotion_)
        connect(backend_.get(), &Appearance::reduceMotionChanged, this, &Appearance::reduceMotionChanged);
}

bool AppearanceOverrides::dark() const
{
    // The backend is asked even when the value is fixed, so it must not be null.
    return dark_.value_or(backend_->dark());
}

bool AppearanceOverrides::reduceMotion() const
{
    return reduceMotion_.value_or(backend_->reduceMotion());
}

std::unique_ptr<Appearance> withAppearanceOverrides(std::unique_ptr<Appearance> backend)
{
    const std::optional<bool> dark = overrideFrom("RAVLO_APPEARANCE", QLatin1String("dark"), QLatin1String("light"));
    const std::optional<bool> reduce = overrideFrom("RAVLO_REDUCE_MOTION", QLatin1String("1"), QLatin1String("0"));
    if (!dark && !reduce)
        return backend;
    return std::make_unique<AppearanceOverrides>(std::move(backend), dark, reduce);
}

} // namespace ravlo
