// BestRoundLog: the log of the round that set the best score of a ranking kind, kept (through
// the file store, enciphered like the other saves) until that score is submitted with it.
// Written only while the settings ask for verified scores, so without them no file appears.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bestroundlog {

// "BestRoundLog_<kind>", no extension, in the writable directory.
std::string FileName(int kind);
// The encoded log (replay/RoundLog.h); false, with one log line, when it cannot be written.
bool Save(int kind, const std::vector<std::uint8_t>& bytes);
// False (bytes empty) when there is none or it cannot be read.
bool Load(int kind, std::vector<std::uint8_t>& bytes);

} // namespace bestroundlog
