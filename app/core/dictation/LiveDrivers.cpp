/*
 * Routes the live stage to one of two drivers: a typing driver, when given, turns the preview
 * calls into no-ops even if a preview driver is there too.
 */
#include "LiveDrivers.h"

#include "LivePreviewDriver.h"
#include "LiveTypingDriver.h"

namespace ravlo {

void LiveDrivers::startPreview()
{
    if (preview_ && !typing_)
        preview_->start();
}

void LiveDrivers::stopPreview(bool flushingPanel)
{
    if (preview_ && !typing_)
        preview_->stop(flushingPanel);
}

void LiveDrivers::startTyping(Dictation &dictation)
{
    if (typing_)
        typing_->start(dictation);
}

void LiveDrivers::cancelTyping()
{
    if (typing_)
        typing_->cancel();
}

void LiveDrivers::discardTyping()
{
    if (typing_)
        typing_->discard();
}

QFuture<Result<QString, HostFailure>> LiveDrivers::finishTyping(std::vector<float> unheard)
{
    // The caller gets a finished future holding a failure, so it can continue on the result as it
    // would with a recognizer.
    if (!typing_)
        return QtFuture::makeReadyFuture(Result<QString, HostFailure>(HostFailure{QStringLiteral("no speech model")}));
    return typing_->finish(std::move(unheard));
}

} // namespace ravlo
