// CommonInterface_Android: forwards to the bridge function.
#include "platform/android/CommonInterface_Android.h"

#include "platform/OFJNIFunctions.h"

void CommonInterface_Android::UrlOpen(const char* url)
{
    // NOTE: the bridge takes a mutable pointer but only reads the text.
    OFJNIFunctions::openURL(const_cast<char*>(url));
}
