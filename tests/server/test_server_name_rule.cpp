// The server's name check against the game's rule: the server keeps its own validator (it is
// a room of its own), but on every case of the shared UTF-8 table, and at the length limit, it
// takes exactly the names that the game reads as well-formed and short enough.
#include <gtest/gtest.h>

#include "engine/core/Utf8.h"
#include "ranking/PlayerName.h"
#include "server/Text.h"
#include "support/Utf8Cases.h"

namespace {

static_assert(server::kMaxNameChars == kMaxPlayerNameChars, "the server and the game limit names alike");

// The game's rule: no malformed piece (the field drops those) and 1 to 8 characters.
bool gameTakes(const std::string& name)
{
    const size_t n = PlayerNameChars(name);
    return engine::utf8::isValid(name) && n >= 1 && n <= kMaxPlayerNameChars;
}

TEST(ServerNameRule, AgreesWithTheGameOnTheUtf8TableAndTheLengthLimit)
{
    std::vector<std::pair<std::string, std::string>> cases;
    for (const utf8cases::Case& c : utf8cases::table()) cases.emplace_back(c.label, c.bytes);
    const std::string kana = "\xE3\x81\x82", emoji = "\xF0\x9F\x98\x80";
    std::string eightKana, eightEmoji;
    for (int i = 0; i < 8; ++i) {
        eightKana += kana;
        eightEmoji += emoji;
    }
    cases.insert(cases.end(), {
        {"empty", ""},
        {"8 ASCII", "abcdefgh"},
        {"9 ASCII", "abcdefghi"},
        {"8 kana (24 bytes)", eightKana},
        {"9 kana", eightKana + kana},
        {"8 emoji (32 bytes)", eightEmoji},
        {"8 emoji and one more", eightEmoji + "x"},
        {"7 kana and a stray byte", eightKana.substr(0, 21) + "\xFF"},
        {"8 kana, the last one cut short", eightKana.substr(0, 23)},
    });
    for (const auto& c : cases) EXPECT_EQ(server::isValidName(c.second), gameTakes(c.second)) << c.first;
}

} // namespace
