/*
 * Keeps one activity token in step with the dictation state: follow() takes it when work starts
 * and drops it at rest.
 */
#include "DictationActivity.h"

#include "StrellState.h"

#include "activity/ProcessActivity.h"

namespace ravlo {

DictationActivity::DictationActivity(ProcessActivity &activity) : activity_(activity)
{}

// Defaulted here because deleting the token needs the complete ActivityToken type, which the
// header only declares.
DictationActivity::~DictationActivity() = default;

void DictationActivity::follow(const StrellState &state)
{
    if (state.isAtRest()) {
        token_.reset();
        return;
    }
    if (!token_)
        token_ = activity_.begin(QString::fromLatin1(kReason));
}

} // namespace ravlo
