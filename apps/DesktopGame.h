// DesktopGame: what the window and the headless runner share: their number options and the
// installation of the desktop platform, settings and services before the game launches.
#pragma once

#include "DesktopMessages.h"

#include "app/GameApplication.h"
#include "platform/Settings.h"
#include "platform/desktop/DesktopPlatform.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace desktop {

// A whole decimal number, nothing after it.
inline bool ParseLong(const char* s, long& out)
{
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// A finite number of seconds, zero or more.
inline bool ParseSeconds(const char* s, double& out)
{
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    if (errno != 0 || *end != '\0' || !(v >= 0.0) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The desktop platform in the data directory, the settings file of the asset pack (the asset
// root is set before) with the command line's server and addend over it, the desktop URL and
// interstitial services, and the message channel (share texts to `clipboard` when given, else
// only logged).
inline void InstallDesktopGame(const std::string& dataDir, const std::string& server,
                               const std::optional<long>& addend, ClipboardSink clipboard)
{
    InstallPlatform(dataDir);
    // A missing or broken file is logged and leaves the defaults: no server, no network.
    Settings::getInstance()->LoadFile(Settings::kFileName);
    if (!server.empty()) Settings::getInstance()->rankingServer = server;
    if (addend) Settings::getInstance()->signatureAddend = *addend;

    GameApplication::PlatformServices services;
    services.makeCommon = []() -> CommonInterface* { return new CommonInterface_Desktop; };
    services.makeInterstitial = []() -> InterstitialInterface* { return new InterstitialInterface_Desktop; };
    GameApplication::SetPlatformServices(services);
    InstallMessageChannel(std::move(clipboard));
}

} // namespace desktop
