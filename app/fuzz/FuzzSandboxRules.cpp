// The sandbox rule text translated into bubblewrap's options.
#include "FuzzSupport.h"

#include "engine/supervisor/SandboxRules.h"

// SandboxRules.cpp keeps a reference to the section the application's build generates; this
// target reads no executable, so an empty rule text stands in for it.
extern "C" const char ravlo_sandbox_rules[] = "";

namespace {

const ravlo::SandboxRules::Parameters kParameters{
    {QStringLiteral("/real/bundle"), QStringLiteral("/opt/ravlo")},
    {QStringLiteral("/real/data"), QStringLiteral("/home/u/data")},
    {QStringLiteral("/real/data/engine"), QStringLiteral("/home/u/data/engine")},
    {QStringLiteral("/real/cache"), QStringLiteral("/home/u/.cache/Corvanel")},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    QString error;
    const std::optional<QStringList> arguments = SandboxRules::bwrapArguments(text, kParameters, &error);
    if (!arguments) {
        fuzz::check(!error.isEmpty(), "refused rules say why");
        return 0;
    }
    fuzz::check(arguments->contains(QStringLiteral("--unshare-all")), "accepted rules unshare everything");
    for (const QString &argument : *arguments)
        fuzz::check(!argument.isEmpty(), "no option or place is empty");
    return 0;
}
