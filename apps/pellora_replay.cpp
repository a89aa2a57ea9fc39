// pellora-replay: replays one round log through the play code and prints the verdict as JSON.
#include "replay/Replay.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: pellora-replay LOG_FILE\n"
    "Replays a round log (its bytes as pellora-sim --round-log writes them, or their URL-safe base64\n"
    "text as a score submission carries them) through the game's play code and prints one line:\n"
    "  {\"ok\":true,\"points\":[...8],\"total\":N,\"reactions\":[...8]}\n"
    "      the log replays to the points and total it claims; reactions: seconds from the first sip\n"
    "      to the slap that hit each mosquito, -1 where none did\n"
    "  {\"ok\":false,\"reason\":\"...\"}              it is refused, and why\n"
    "Exit status: 0 replayed, 1 refused or unreadable, 2 wrong usage.\n";

// The first byte decides first: a file that starts with the version byte is a raw log. Otherwise
// each byte must be a letter, a digit, -, _, = or white space, and a single other byte sends the
// file down the raw path in main, as does an empty file.
bool LooksLikeBase64(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || bytes[0] == roundlog::kVersion) return false;
    for (std::uint8_t c : bytes)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '=' && !std::isspace(c)) return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A lone - counts as a file name; an empty argument, or a longer one that starts with -, is a
    // usage error.
    if (argc != 2 || argv[1][0] == '\0' || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        std::fprintf(stderr, "pellora-replay: %s\n%s", argc != 2 ? "one LOG_FILE is needed" : "unknown option", kUsage);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pellora-replay: cannot read %s\n", argv[1]);
        return 1;
    }
    // One byte past the limit is enough to refuse an oversized log.
    std::vector<std::uint8_t> bytes;
    std::istreambuf_iterator<char> it(in), end;
    // The size is tested before each push, so at most 4 * kMaxBytes + 1 bytes are held, however
    // long the file is.
    for (; it != end && bytes.size() <= 4 * roundlog::kMaxBytes; ++it) bytes.push_back(static_cast<std::uint8_t>(*it));

    roundlog::ReplayResult result;
    if (LooksLikeBase64(bytes)) {
        std::string text;
        // White space is dropped first, so text wrapped over several lines or ending in a newline
        // is checked as one string.
        for (std::uint8_t c : bytes)
            if (!std::isspace(c)) text += static_cast<char>(c);
        result = roundlog::VerifyRoundLogBase64(text);
    } else {
        result = roundlog::VerifyRoundLog(bytes);
    }
    // A refused log gets its JSON line too, unlike a file that could not be opened, though both
    // end with status 1.
    std::printf("%s\n", roundlog::ResultJson(result).c_str());
    return result.ok ? 0 : 1;
}
