// OFJNIFunctions: the installable backend behind the static platform calls.
#include "platform/OFJNIFunctions.h"

#include <memory>

namespace {
// Routes the static platform calls to one owned backend, a plain OFJNIBackend until another is
// installed. The slot always holds an object, so the calls go through it unchecked.
std::unique_ptr<OFJNIBackend>& Slot()
{
    static std::unique_ptr<OFJNIBackend> backend(new OFJNIBackend);
    return backend;
}
} // namespace

void OFJNIFunctions::SetBackend(OFJNIBackend* backend)
{
    // The held backend must not reach reset(), which would delete it while the slot still points
    // to it.
    if (backend == Slot().get()) return;
    Slot().reset(backend ? backend : new OFJNIBackend);
}

OFJNIBackend* OFJNIFunctions::GetBackend()
{
    // The slot keeps ownership: the pointer dies once SetBackend installs a different backend.
    return Slot().get();
}

void OFJNIFunctions::openURL(char* url)
{
    Slot()->openURL(url);
}

void OFJNIFunctions::loadInterstitial()
{
    Slot()->loadInterstitial();
}

void OFJNIFunctions::displayInterstitial()
{
    Slot()->displayInterstitial();
}

bool OFJNIFunctions::isLoadingInterstitial()
{
    return Slot()->isLoadingInterstitial();
}

bool OFJNIFunctions::isLoadedInterstitial()
{
    return Slot()->isLoadedInterstitial();
}

bool OFJNIFunctions::isCloseInterstitial()
{
    return Slot()->isCloseInterstitial();
}

std::string OFJNIFunctions::joyvaneUUID()
{
    return Slot()->joyvaneUUID();
}
