// IconAdvert: the installable icon-advert module.
#include "platform/IconAdvert.h"

#include <memory>

namespace {
// Forwards the static calls to one owned module, which starts as the null module on first use. The
// slot is refilled whenever null is installed, so the forwarders can call through it without a
// test.
std::unique_ptr<IconAdModule>& Slot()
{
    static std::unique_ptr<IconAdModule> module(new IconAdModule);
    return module;
}
} // namespace

void IconAdvert::SetModule(IconAdModule* module)
{
    // Installing the held module again must end here: reset() with the same pointer would delete
    // it and leave the slot pointing at freed memory.
    if (module == Slot().get()) return;
    Slot().reset(module ? module : new IconAdModule);
}

IconAdModule* IconAdvert::GetModule()
{
    return Slot().get();
}

void IconAdvert::registerSpotInline(const std::string& publisherId, const std::string& mediaId,
                                    const std::string& spotId)
{
    Slot()->registerSpotInline(publisherId, mediaId, spotId);
}

int IconAdvert::show(const std::string& spotId, int adType, int alignPosition, int valignPosition, int iconCount)
{
    return Slot()->show(spotId, adType, alignPosition, valignPosition, iconCount);
}

void IconAdvert::setVisibility(int adViewId, bool shown)
{
    Slot()->setVisibility(adViewId, shown);
}

void IconAdvert::stopAll()
{
    Slot()->stopAll();
}

void IconAdvert::startAll()
{
    Slot()->startAll();
}
