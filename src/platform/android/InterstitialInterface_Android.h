// InterstitialInterface_Android: full-screen adverts fetched and shown by the activity.
#pragma once

#include "platform/InterstitialInterface.h"

class InterstitialInterface_Android : public InterstitialInterface {
public:
    InterstitialInterface_Android() {}
    ~InterstitialInterface_Android() override {}
    void Load() override;
    bool IsLoading() override;
    bool IsLoaded() override;
    void Display() override;
    bool IsClose() override;
};
