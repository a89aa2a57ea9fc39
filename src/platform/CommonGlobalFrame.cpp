// CommonGlobal: web-view creation at the director's frame size.
#include "engine/core/Director.h"
#include "platform/CommonGlobal.h"

bool CommonGlobal::createWebView(const char* url)
{
    engine::Size frame = engine::Director::getInstance()->getFrameSize();
    return createWebView(url, frame.width, frame.height);
}
