// DesktopMessages: the desktop end of the game's message channel (commands logged, share texts to a clipboard).
#pragma once

#include <functional>
#include <string>

#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "platform/StandIns.h"

namespace desktop {

// Where the share texts go: the window program puts them on the system clipboard; the headless
// runner has none and only logs them.
using ClipboardSink = std::function<void(const std::string& text)>;

// Installs the message-box sink the game's messages reach on the desktop: "command" messages
// ("Aid", "iconAd@0", "iconAd@1", "GameFeat") get a log line; the "LINE" and "Twitter" share
// texts go to `clipboard` (when given) with a log line and a notice on screen; any other title
// is logged as it is.
inline void InstallMessageChannel(ClipboardSink clipboard)
{
    engine::setMessageBoxSink([clipboard](const std::string& message, const std::string& title) {
        if (title == "command") {
            engine::log("command: %s", message.c_str());
        } else if (title == "LINE" || title == "Twitter") {
            if (clipboard) {
                clipboard(message);
                engine::log("%s share text copied to the clipboard: %s", title.c_str(), message.c_str());
                standin::ShowNotice(title + " に送る文をクリップボードにコピーしました");
            } else {
                engine::log("%s share text: %s", title.c_str(), message.c_str());
                standin::ShowNotice(title + " に送る文をログに書きました");
            }
        } else {
            engine::log("message [%s]: %s", title.c_str(), message.c_str());
        }
    });
}

} // namespace desktop
