// The desktop end of the message channel: commands are logged, share texts reach the clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesktopMessages.h"
#include "ranking/NetTestSupport.h"

namespace {

// Calls to engine::messageBox take a text and a title. The recorder holds the log line of each
// call, and the lambda collects the texts handed on for copying. The title "command" yields a log
// line and no clipboard entry.
TEST(MessageChannel, CommandsAreLoggedAndShareTextsGoToTheClipboard)
{
    std::vector<std::string> clipboard;
    nettest::LogRecorder log;
    desktop::InstallMessageChannel([&](const std::string& text) { clipboard.push_back(text); });
    engine::messageBox("iconAd@1", "command");
    engine::messageBox("ぺるぽん : share", "LINE");
    engine::messageBox("ぺるぽん : tweet #ぺるぽん", "Twitter");
    // The lambda refers to the local vector, so the sink is cleared before the vector goes out of
    // scope.
    engine::setMessageBoxSink({});

    EXPECT_EQ(clipboard, (std::vector<std::string>{"ぺるぽん : share", "ぺるぽん : tweet #ぺるぽん"}));
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], "command: iconAd@1");
    EXPECT_NE(log.Lines()[1].find("LINE"), std::string::npos);
    EXPECT_NE(log.Lines()[1].find("ぺるぽん : share"), std::string::npos);
    EXPECT_NE(log.Lines()[2].find("Twitter"), std::string::npos);
}

TEST(MessageChannel, WithoutAClipboardShareTextsAreOnlyLogged)
{
    nettest::LogRecorder log;
    // A null clipboard function is accepted: the share text still gives one log line.
    desktop::InstallMessageChannel(nullptr);
    engine::messageBox("text", "LINE");
    engine::setMessageBoxSink({});
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "LINE share text: text");
}

} // namespace
