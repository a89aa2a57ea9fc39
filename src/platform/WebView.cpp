// WebView: the installable factory of web views.
#include "platform/WebView.h"

namespace {
std::function<WebView*()>& Factory()
{
    static std::function<WebView*()> factory;
    return factory;
}
} // namespace

WebView* WebView::create()
{
    return Factory() ? Factory()() : new NullWebView;
}

void WebView::SetFactory(std::function<WebView*()> factory)
{
    Factory() = std::move(factory);
}
