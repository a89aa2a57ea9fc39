// ArchiveData: the fixed table of the 32 trophies and the rule that says which one was just earned.
#include "trophy/ArchiveData.h"

#include "storage/ScoreBook.h"

// NOTE: UTF-8, byte for byte as the game shows them: full-width digits, U+30FB dots in 16 and
// 18, and an ASCII space in the craftsman titles.
ArchiveData::_ArchiveInfo ArchiveData::m_info[ArchiveData::kArchiveCount] = {
    {"素振りで練習", "スコアが０点", "treasure_0.png"},
    {"痒すぎる！", "スコアが５０点以下", "treasure_1.png"},
    {"目を凝らして", "スコアが５００点以下", "treasure_2.png"},
    {"フェイントに要注意", "スコアが２０００点以上", "treasure_3.png"},
    {"もっと引きつけて", "スコアが３０００点以上", "treasure_4.png"},
    {"次は逃さない", "スコアが４０００点以上", "treasure_5.png"},
    {"チェストォォオ", "スコアが５０００点以上", "treasure_6.png"},
    {"いいタイミングだ", "スコアが６０００点以上", "treasure_7.png"},
    {"天下無双なの蚊", "スコアが７０００点以上", "treasure_8.png"},
    {"この血は吸わせない", "スコアが８０００点以上", "treasure_9.png"},
    {"蚊取職人 Lv４", "吸われずに５匹殺る", "treasure_10.png"},
    {"蚊取職人 Lv５", "吸われずに２０匹殺る", "treasure_11.png"},
    {"蚊取職人 Lv６", "吸われずに４０匹殺る", "treasure_12.png"},
    {"蚊取職人 Lv７", "吸われずに６０匹殺る", "treasure_13.png"},
    {"蚊取職人 Lv８", "吸われずに８０匹殺る", "treasure_14.png"},
    {"蚊取職人 Lv９", "吸われずに１００匹殺る", "treasure_15.png"},
    {"チッ・・・・", "１０匹逃した", "treasure_16.png"},
    {"不快な奴ら", "２０匹逃した", "treasure_17.png"},
    {"不快な羽音・・・", "３０匹逃した", "treasure_18.png"},
    {"もう許さない", "４０匹逃した", "treasure_19.png"},
    {"孤独な戦い", "５０匹逃した", "treasure_20.png"},
    {"まだまだこれからだ", "６０匹逃した", "treasure_21.png"},
    {"いでよ線香", "７０匹逃した", "treasure_22.png"},
    {"虫除けスプレーの舞", "８０匹逃した", "treasure_23.png"},
    {"天使の羽音", "９０匹逃した", "treasure_24.png"},
    {"いくらでも吸うがいい", "１００匹逃した", "treasure_25.png"},
    {"はじめまして", "はじめてのぺるぽん", "treasure_26.png"},
    {"お手柔らかに", "１０回目のぺるぽん", "treasure_27.png"},
    {"また会いましたね", "２５回目のぺるぽん", "treasure_28.png"},
    {"腕を上げましたね", "５０回目のぺるぽん", "treasure_29.png"},
    {"さあ、ショウタイムです", "７５回目のぺるぽん", "treasure_30.png"},
    {"永遠のライバル", "１００回目のぺるぽん", "treasure_31.png"},
};

// WARNING: entry 28 is earned at 30 rounds although its text names the 25th round; keep both.
const ArchiveData::_ArchiveCondition ArchiveData::m_condition[ArchiveData::kArchiveCount] = {
    {0, 0},
    {0, 50},
    {0, 500},
    {1, 2000},
    {1, 3000},
    {1, 4000},
    {1, 5000},
    {1, 6000},
    {1, 7000},
    {1, 8000},
    {4, 5},
    {4, 20},
    {4, 40},
    {4, 60},
    {4, 80},
    {4, 100},
    {3, 10},
    {3, 20},
    {3, 30},
    {3, 40},
    {3, 50},
    {3, 60},
    {3, 70},
    {3, 80},
    {3, 90},
    {3, 100},
    {2, 1},
    {2, 10},
    {2, 30},
    {2, 50},
    {2, 75},
    {2, 100},
};

ArchiveData* ArchiveData::getInstance()
{
    // Built on the first call and shared from then on. The tables are static, so the object itself
    // holds no state.
    static ArchiveData instance;
    return &instance;
}

ArchiveData::_ArchiveInfo* ArchiveData::GetInfo(int index)
{
    if (index < 0 || index >= kArchiveCount) return nullptr;
    // Points into the shared, writable table: a change made through it is seen by every later
    // caller. ArchiveScene passes -1 for "nothing selected" and relies on the null answer.
    return &m_info[index];
}

// Thresholds count as reached when equal, and several rules can hold at once. In mode 0 a score of
// 0 meets entries 0, 1 and 2, a score of 1000 meets no score rule, and 3000 meets entries 3 and 4.
bool ArchiveData::IsEarnedBy(int index, int score, int playCount, int cleanKillCount, int escapeCount,
                             scorebook::PlayMode mode)
{
    if (index < 0 || index >= kArchiveCount) return false;
    const _ArchiveCondition& c = m_condition[index];
    switch (c.kind) {
    // The mode matters for the two score kinds; the three counter kinds below hold in any mode.
    case kKindScoreAtMost: return mode == 0 && score <= c.threshold;
    case kKindScoreAtLeast: return mode == 0 && score >= c.threshold;
    // A count past the threshold still qualifies, so a trophy passed over in one round can be
    // given in a later one. With playCount 30, entries 26, 27 and 28 all hold.
    case kKindPlayCount: return playCount >= c.threshold;
    case kKindEscapeCount: return escapeCount >= c.threshold;
    case kKindCleanKillCount: return cleanKillCount >= c.threshold;
    default: return false;
    }
}

int ArchiveData::GetArchive(int score, int playCount, int cleanKillCount, int escapeCount,
                            scorebook::PlayMode mode)
{
    // With null, the stored flags alone decide what is already owned.
    return GetArchive(score, playCount, cleanKillCount, escapeCount, mode, nullptr);
}

int ArchiveData::GetArchive(int score, int playCount, int cleanKillCount, int escapeCount,
                            scorebook::PlayMode mode, const int* alsoEarned)
{
    // Ownership always comes from the stored mode-0 book, whatever the mode of the round.
    scorebook::Score book;
    // Read anew on each call, so flags saved since the last call are seen. The result needs no
    // check: without a file all flags are 0 and every trophy counts as not yet earned.
    scorebook::Load(0, book);
    for (int i = 0; i < kArchiveCount; ++i) {
        // Both 1 (unseen) and 2 (seen) count as owned.
        if (book.archive[i] != 0) continue;
        if (alsoEarned && alsoEarned[i] != 0) continue;
        // One trophy is reported per call. With score 0, playCount 1, the other counts 0, mode 0
        // and no flags set, the answer is 0; a caller that sets alsoEarned[0] and asks again gets
        // 1, then 2, then 26. A caller that sets no flag gets the same index again.
        if (IsEarnedBy(i, score, playCount, cleanKillCount, escapeCount, mode)) return i;
    }
    return -1;
}
