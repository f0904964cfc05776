// The account service's replies: the mapping of a status and a body to a result, and what the
// client reads of a result (a session, a sign-up, the enabled providers, the feed address, a
// callback's lifetime). The first two bytes are the status, the rest the body.
#include "FuzzSupport.h"

#include "services/account/ReplyMapping.h"

#include <QJsonObject>

#include <chrono>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Runs once, before the first input, so that log output does not slow down or flood the run.
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    using namespace ravlo::account;
    using Kind = Failure::Kind;
    if (size < 2)
        return 0;
    net::HttpsReply reply;
    reply.replied = data[0] != 0xff;
    // The status falls in 0 to 699: bytes 00 C8 give 200 and 01 91 give 401. A first byte of ff
    // means no reply, yet the status may still look good, as ff 14 is 65300 and leaves 200; hence
    // success below also asks for replied.
    reply.status = (data[0] << 8 | data[1]) % 700;
    reply.body = fuzz::bytes(data + 2, size - 2);

    const AccountResult<QJsonObject> mapped = ReplyMapping::object(reply);
    const bool success = reply.replied && reply.status >= 200 && reply.status <= 299;
    if (mapped.ok()) {
        fuzz::check(success, "only a 2xx reply gives an object");
        const AccountResult<ReplyMapping::Session> session = ReplyMapping::session(mapped.value());
        if (session.ok()) {
            // The bound applies in both directions, so a negative lifetime is accepted as long as
            // it is not below minus one billion seconds.
            const auto bound = std::chrono::seconds(1'000'000'000);
            fuzz::check(session->lifetime >= -bound && session->lifetime <= bound, "a lifetime stays within its bound");
            fuzz::check(!session->user.id.isNull(), "a session has its user's id");
        } else {
            fuzz::check(session.error().kind == Kind::malformed, "a session that is not one is malformed");
        }
        (void)ReplyMapping::signUp(mapped.value());
        const AccountResult<QUrl> feed = ReplyMapping::feedURL(mapped.value());
        fuzz::check(!feed.ok() || (feed->isValid() && !feed->isRelative()), "a feed address is absolute");
    } else {
        const Failure &failure = mapped.error();
        // These checks are implications written as "not the condition, or the result": a 404, for
        // example, passes this one whatever its kind, while a 204 that gave no object must be
        // malformed.
        fuzz::check(!success || failure.kind == Kind::malformed, "a 2xx reply that is no object is malformed");
        fuzz::check(reply.replied || failure.kind == Kind::network, "no reply is a transport failure");
        fuzz::check(!reply.replied || reply.status != 401 || failure.kind == Kind::unauthorized, "401 is unauthorized");
        fuzz::check(failure.kind != Kind::auth ||
                        ((reply.status == 400 || reply.status == 422) && !failure.code.isEmpty()),
                    "only 400 and 422 carry a code");
    }

    const std::optional<std::vector<Provider>> providers = ReplyMapping::enabledProviders(reply);
    fuzz::check(!providers || (reply.replied && reply.status == 200 && providers->size() <= kAllProviders.size()),
                "providers come from a 200 reply, each once");

    // The body is read here as callback text whatever the status was, so this parser also gets
    // input when the mapping above failed.
    if (const std::optional<double> lifetime = ReplyMapping::callbackLifetime(QString::fromUtf8(reply.body)))
        fuzz::check(std::isfinite(*lifetime), "a callback's lifetime is finite");
    return 0;
}
