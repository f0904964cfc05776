#include "AtspiElementToken.h"

#include "AtspiThread.h"

#include <atspi/atspi.h>

namespace ravlo {

AtspiElementToken::AtspiElementToken(AtspiAccessible *object, std::weak_ptr<AtspiThread> thread, bool countsUtf16)
    : object_(object), thread_(std::move(thread)), countsUtf16_(countsUtf16)
{
    const AtspiObject *base = ATSPI_OBJECT(object);
    if (base->app && base->app->bus_name)
        busName_ = QString::fromUtf8(base->app->bus_name);
    if (base->path)
        path_ = QString::fromUtf8(base->path);
}

AtspiElementToken::~AtspiElementToken()
{
    AtspiAccessible *object = object_;
    const std::shared_ptr<AtspiThread> thread = thread_.lock();
    if (!thread)
        return; // the accessibility thread has ended with the process
    if (thread->isCurrent())
        g_object_unref(object);
    else
        thread->post([object] { g_object_unref(object); });
}

bool AtspiElementToken::sameElement(const Token &other) const
{
    const auto *atspi = dynamic_cast<const AtspiElementToken *>(&other);
    return atspi && atspi->busName_ == busName_ && atspi->path_ == path_;
}

} // namespace ravlo
