// TesmoNetAnswer: readers of the ranking service's XML answers (libxml2 text reader).
#pragma once

#include <string>

class DB_Ranking;
class DB_MyRanking;

namespace TesmoNetAnswer {

// Reader options: recover from malformed documents, never touch the network, load no DTD and
// substitute no entities, and print no parser diagnostics (they would quote the answer, which
// can carry a password).
int ReaderOptions();

// The text of the `child` element inside a "data" element ("name" of a login answer, "power"
// of a registration answer); empty when there is none.
std::string ReadDataChild(const std::string& answer, const char* child);

// Stores the "item" rows of a ranking answer into the table under `kind` (at most 100) and the
// "me" position. False when a row has a negative rank or score or an empty name; the rows
// stored before it stay. The table is not cleared here.
bool ReadRankingRows(const std::string& answer, DB_Ranking& table, long kind);
bool ReadRankingRows(const std::string& answer, DB_MyRanking& table, long kind);

} // namespace TesmoNetAnswer
