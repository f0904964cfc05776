/*
 * Answers two requests for figures by reading the stored dictations and terms afresh each time; no
 * result is kept between calls. The handlers hold a reference to the services, which must
 * therefore outlive them.
 */
#include "InsightOps.h"

#include "AccuracyReport.h"
#include "Clock.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "HeldOutCheck.h"
#include "TermTable.h"
#include "UtteranceTable.h"

namespace ravlo::helper {
namespace {

nlohmann::json accuracy(EngineServices &s)
{
    return AccuracyReport::compute(s.utterances.since(0), s.clock.wallSeconds());
}

nlohmann::json aesStatus(EngineServices &s)
{
    // Lets the check count a pair's corrections without knowing the term table; it is used just
    // during the `run` call below.
    const auto support = [&s](const std::string &heardKey, const std::string &meant, const std::string &id) {
        return s.terms.sightingCountOutside(heardKey, meant, id);
    };
    const auto latest = HeldOutCheck::run(s.utterances.edited(InsightOps::kCheckedDictations), s.terms.all(), support,
                                          s.clock.wallSeconds());
    nlohmann::json reply = nlohmann::json::object();
    // With nothing to check the reply is an empty object, not a null "latest".
    if (latest)
        reply["latest"] = *latest;
    return reply;
}

} // namespace

void InsightOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("accuracy", [&services](const Params &) { return accuracy(services); });
    dispatcher.add("aes_status", [&services](const Params &) { return aesStatus(services); });
}

} // namespace ravlo::helper
