#pragma once

#include "Term.h"

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
struct EngineServices;

// The user's vocabulary: "dictionary" (the terms and how many are in use), "term_candidates"
// (pairs noted at least "minimum" times and not yet learned), "add_term" (a pinned term, which
// also settles a noted pair), "remove_term" (forgets the term and the corrections that taught
// it), "set_term_enabled".
class TermOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    static nlohmann::json termJson(const Term &term);
};

} // namespace ravlo::helper
