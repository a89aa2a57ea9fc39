// IconAdvert: the icon-advert module the title scene calls, forwarded to an installed implementation.
#pragma once

#include <string>

// The module's operations. The base class is the null module: nothing is shown and show()
// answers 0, which the game treats as "no advert".
class IconAdModule {
public:
    virtual ~IconAdModule() {}
    virtual void registerSpotInline(const std::string& /*publisherId*/, const std::string& /*mediaId*/,
                                    const std::string& /*spotId*/) {}
    // Returns the ad view id, 0 when nothing is shown.
    virtual int show(const std::string& /*spotId*/, int /*adType*/, int /*alignPosition*/, int /*valignPosition*/,
                     int /*iconCount*/) { return 0; }
    virtual void setVisibility(int /*adViewId*/, bool /*shown*/) {}
    virtual void stopAll() {}
    virtual void startAll() {}
};

class IconAdvert {
public:
    enum { kAdTypeIcon = 0 };
    enum { kAlignRight = 2 };
    enum { kValignBottom = 0 };

    // Takes ownership; the module installed before is deleted. Null restores the null module.
    static void SetModule(IconAdModule* module);
    static IconAdModule* GetModule();

    static void registerSpotInline(const std::string& publisherId, const std::string& mediaId,
                                   const std::string& spotId);
    static int show(const std::string& spotId, int adType, int alignPosition, int valignPosition, int iconCount);
    static void setVisibility(int adViewId, bool shown);
    static void stopAll();
    static void startAll();
};
