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
// of a registration answer), its text joined across comments (CDATA sections are not read);
// empty when there is none or the answer's document type declares anything (an internal subset).
std::string ReadDataChild(const std::string& answer, const char* child);

// Reads the whole ranking answer first, to its end also past a rejected row or the 100th. When
// the reader gives up on it (not well-formed, not UTF-8) or its document type declares
// anything (an internal subset: entities), false and the table is left as it was. Otherwise the
// kind is cleared and takes the "item" rows (at most 100) and the "me" position; false when a
// row has a negative rank or score or an empty name, the rows before it staying.
bool ReadRankingRows(const std::string& answer, DB_Ranking& table, long kind);
bool ReadRankingRows(const std::string& answer, DB_MyRanking& table, long kind);

} // namespace TesmoNetAnswer
