// InterstitialInterface_Android: each operation is one bridge function.
#include "platform/android/InterstitialInterface_Android.h"

#include "platform/OFJNIFunctions.h"

// Keeps no state of its own: every query asks the installed backend anew. Under the null backend
// loading and showing do nothing and all three queries answer false, IsClose included.
void InterstitialInterface_Android::Load()
{
    OFJNIFunctions::loadInterstitial();
}

bool InterstitialInterface_Android::IsLoading()
{
    return OFJNIFunctions::isLoadingInterstitial();
}

bool InterstitialInterface_Android::IsLoaded()
{
    return OFJNIFunctions::isLoadedInterstitial();
}

void InterstitialInterface_Android::Display()
{
    OFJNIFunctions::displayInterstitial();
}

bool InterstitialInterface_Android::IsClose()
{
    return OFJNIFunctions::isCloseInterstitial();
}
