// CommonInterface_Android: opens URLs through the activity.
#pragma once

#include "platform/CommonInterface.h"

class CommonInterface_Android : public CommonInterface {
public:
    CommonInterface_Android() {}
    ~CommonInterface_Android() override {}
    void UrlOpen(const char* url) override;
};
