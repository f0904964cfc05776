/*
 * Serves the vocabulary requests by turning parameters into calls and results into JSON. Reads go
 * straight to the term table, while changes go through the learner. A change that succeeds answers
 * with an empty object, and one aimed at an unknown word raises a request error.
 */
#include "TermOps.h"

#include "Dispatcher.h"
#include "EngineServices.h"
#include "Learner.h"
#include "RequestError.h"
#include "TermTable.h"

#include <limits>

namespace ravlo::helper {
namespace {

// Adding, removing and switching share this limit, so the heard words accepted when a term is
// added are not too long to name it later.
constexpr std::size_t kTermBytes = 200;

// Lists every stored term, including those not in use, and counts the ones that apply. Of five
// terms, with one switched off and another changed back by the user, all five are listed and
// "active" is 3.
nlohmann::json dictionary(EngineServices &s)
{
    nlohmann::json terms = nlohmann::json::array();
    std::int64_t active = 0;
    for (const Term &term : s.terms.all()) {
        terms.push_back(TermOps::termJson(term));
        if (term.applies())
            ++active;
    }
    return {{"terms", std::move(terms)}, {"active", active}};
}

nlohmann::json candidates(EngineServices &s, const Params &p)
{
    // An absent minimum means 1, which lists every pair that is not a term; 2 leaves out pairs
    // corrected in a single utterance.
    const std::int64_t minimum = p.optionalInteger("minimum", 1, std::numeric_limits<std::int32_t>::max()).value_or(1);
    nlohmann::json list = nlohmann::json::array();
    for (const Candidate &c : s.terms.candidates(minimum))
        list.push_back(
            {{"heard", c.heard}, {"meant", c.meant}, {"count", c.count}, {"reason", c.reason}, {"context", c.context}});
    return {{"candidates", std::move(list)}};
}

nlohmann::json addTerm(EngineServices &s, const Params &p)
{
    s.learner.addTerm(p.nonBlankText("heard", kTermBytes), p.nonBlankText("meant", kTermBytes));
    return nlohmann::json::object();
}

nlohmann::json removeTerm(EngineServices &s, const Params &p)
{
    const std::string heard = p.nonBlankText("heard", kTermBytes);
    // The learner's false means that nothing was stored under these words. It becomes an error
    // quoting the text as the client sent it, so a misspelt word is not mistaken for a successful
    // removal.
    if (!s.learner.removeTerm(heard))
        throw RequestError("no learned word is written " + RequestError::quoted(heard));
    return nlohmann::json::object();
}

nlohmann::json setTermEnabled(EngineServices &s, const Params &p)
{
    const std::string heard = p.nonBlankText("heard", kTermBytes);
    // The flag is read before the learner is called, so a parameter that is rejected leaves the
    // term as it was.
    if (!s.learner.setTermEnabled(heard, p.boolean("enabled")))
        throw RequestError("no learned word is written " + RequestError::quoted(heard));
    return nlohmann::json::object();
}

} // namespace

nlohmann::json TermOps::termJson(const Term &term)
{
    nlohmann::json json{{"heard", term.heard},   {"meant", term.meant},     {"count", term.count},
                        {"pinned", term.pinned}, {"enabled", term.enabled}, {"reason", term.reason},
                        {"gated", term.gated},   {"context", term.context}, {"capitals", term.capitals}};
    // The member is left out when the value is unset, so a client can tell "never decided" from an
    // explicit true or false. `Term::applies` treats unset as true.
    if (term.live)
        json["live"] = *term.live;
    return json;
}

// The handlers capture the services by reference and use them on each request, so the services
// have to stay alive as long as the dispatcher can call them.
void TermOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("dictionary", [&services](const Params &) { return dictionary(services); });
    dispatcher.add("term_candidates", [&services](const Params &p) { return candidates(services, p); });
    dispatcher.add("add_term", [&services](const Params &p) { return addTerm(services, p); });
    dispatcher.add("remove_term", [&services](const Params &p) { return removeTerm(services, p); });
    dispatcher.add("set_term_enabled", [&services](const Params &p) { return setTermEnabled(services, p); });
}

} // namespace ravlo::helper
