// Fuzz entry over the XML answer readers: the first byte picks the reader, the rest is the answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/TesmoNetAnswer.h"

// Feeds arbitrary bytes to the XML readers and stops the process when a ranking table breaks its
// row limit. The selector is taken modulo 4, so a first byte of 6 picks case 2, the DB_Ranking
// table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no selector, and size - 1 would wrap around.
    if (size == 0) return 0;
    std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        TesmoNetAnswer::ReadDataChild(answer, "name");
        break;
    case 1:
        TesmoNetAnswer::ReadDataChild(answer, "power");
        break;
    case 2: {
        DB_Ranking* table = DB_Ranking::getInstance();
        table->FreeRanking(0);
        TesmoNetAnswer::ReadRankingRows(answer, *table, 0);
        // However many rows an answer lists, the table may hold at most 100; the trap turns a
        // breach into a crash the fuzzer can report.
        if (table->GetRankingNr(0) > 100) __builtin_trap();
        break;
    }
    default: {
        DB_MyRanking* table = DB_MyRanking::getInstance();
        table->FreeRanking(0);
        TesmoNetAnswer::ReadRankingRows(answer, *table, 0);
        if (table->GetRankingNr(0) > 100) __builtin_trap();
        break;
    }
    }
    return 0;
}
