// The score book's file name and its mapping to and from the stored DataPlayer record.
#pragma once

#include <string>

#include "play/BasePlayLayer.h"
#include "storage/DataPlayer.h"

namespace scorebook {

using Score = BasePlayLayer::_tBasePlayLayerScore;

// "PlayLayer_<mode>", no extension.
std::string FileName(int mode);
// Every field at the value a load starts from (20 entries (0, ""), 32 zero flags, volumes 1.0,
// reservedB 1, the rest 0 or empty).
void SetDefaults(Score& score);
// Entries and flags beyond shorter vectors keep what `score` holds; longer vectors are cut.
void FromRecord(const DataPlayer& record, Score& score);
DataPlayer ToRecord(const Score& score);

} // namespace scorebook
