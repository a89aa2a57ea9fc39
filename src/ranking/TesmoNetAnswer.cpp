// TesmoNetAnswer: the state machines that read login, registration and ranking answers.
#include "ranking/TesmoNetAnswer.h"

#include <cstdlib>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"

namespace TesmoNetAnswer {

namespace {

enum NodeType { kElementStart = 1, kText = 3, kElementEnd = 15 };

// Owns one reader over an answer held in memory; frees it and cleans up the parser at the end.
class Reader {
public:
    explicit Reader(const std::string& answer)
        : m_reader(xmlReaderForDoc(reinterpret_cast<const xmlChar*>(answer.c_str()), nullptr, nullptr,
                                   ReaderOptions()))
    {
    }
    ~Reader()
    {
        if (m_reader) xmlFreeTextReader(m_reader);
        // NOTE: the game runs libxml2 on its main thread only, so the global clean-up here
        // cannot pull state from under another reader.
        xmlCleanupParser();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Next() { return m_reader && xmlTextReaderRead(m_reader) == 1; }
    int Type() { return xmlTextReaderNodeType(m_reader); }

    bool NameIs(const char* name)
    {
        xmlChar* own = xmlTextReaderName(m_reader);
        bool same = own && xmlStrcmp(own, reinterpret_cast<const xmlChar*>(name)) == 0;
        if (own) xmlFree(own);
        return same;
    }

    // Returns which of the names matches (0-based), or -1.
    int NameIndex(const char* const* names, int count)
    {
        xmlChar* own = xmlTextReaderName(m_reader);
        int found = -1;
        for (int i = 0; own && i < count && found < 0; ++i) {
            if (xmlStrcmp(own, reinterpret_cast<const xmlChar*>(names[i])) == 0) found = i;
        }
        if (own) xmlFree(own);
        return found;
    }

    std::string Value()
    {
        xmlChar* own = xmlTextReaderValue(m_reader);
        std::string text = own ? reinterpret_cast<const char*>(own) : "";
        if (own) xmlFree(own);
        return text;
    }

private:
    xmlTextReaderPtr m_reader;
};

template <class TableT>
bool ReadRows(const std::string& answer, TableT& table, long kindValue)
{
    enum State { kOutside, kInItem, kInScore, kInRank, kInName, kInMe };
    static const char* const kChildren[] = {"score", "rank", "name", "me"};
    static const State kChildStates[] = {kInScore, kInRank, kInName, kInMe};
    const int kind = static_cast<int>(kindValue);

    // NOTE: the pending rank and name live across items: an item that leaves one out reuses
    // the previous item's value.
    long pendingRank = -1;
    std::string pendingName;
    int rowIndex = 0;
    State state = kOutside;

    Reader reader(answer);
    while (reader.Next()) {
        const int type = reader.Type();
        if (type == kElementStart) {
            if (state == kOutside) {
                if (reader.NameIs("item")) state = kInItem;
            } else if (state == kInItem) {
                int child = reader.NameIndex(kChildren, 4);
                if (child >= 0) state = kChildStates[child];
            }
        } else if (type == kElementEnd) {
            // WARNING: any end tag inside an item ends the item, also that of an unknown child.
            if (state == kInItem) {
                state = kOutside;
            } else if (state != kOutside) {
                state = kInItem;
            }
        } else if (type == kText) {
            switch (state) {
            case kInRank:
                pendingRank = std::atol(reader.Value().c_str());
                break;
            case kInName:
                pendingName = reader.Value();
                break;
            case kInMe:
                table.SetMyIndex(std::atoi(reader.Value().c_str()), kind);
                break;
            case kInScore: {
                long score = std::atol(reader.Value().c_str());
                if (pendingRank < 0 || score < 0 || pendingName.empty()) return false;
                table.SetRanking(rowIndex, pendingRank, score, pendingName, kind);
                if (++rowIndex >= ranking_detail::kMaxRows) return true;
                break;
            }
            default:
                break;
            }
        }
    }
    return true;
}

} // namespace

int ReaderOptions()
{
    return XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
}

std::string ReadDataChild(const std::string& answer, const char* child)
{
    enum State { kOutside, kInData, kInChild };
    std::string result;
    State state = kOutside;
    Reader reader(answer);
    while (reader.Next()) {
        const int type = reader.Type();
        if (type == kElementStart) {
            if (state == kOutside) {
                if (reader.NameIs("data")) state = kInData;
            } else if (state == kInData) {
                if (reader.NameIs(child)) state = kInChild;
            }
        } else if (type == kElementEnd) {
            if (state == kInData) {
                state = kOutside;
            } else if (state == kInChild) {
                state = kInData;
            }
        } else if (type == kText && state == kInChild) {
            result = reader.Value();
        }
    }
    return result;
}

bool ReadRankingRows(const std::string& answer, DB_Ranking& table, long kind)
{
    return ReadRows(answer, table, kind);
}

bool ReadRankingRows(const std::string& answer, DB_MyRanking& table, long kind)
{
    return ReadRows(answer, table, kind);
}

} // namespace TesmoNetAnswer
