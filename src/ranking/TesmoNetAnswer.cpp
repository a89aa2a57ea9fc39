// TesmoNetAnswer: the state machines that read login, registration and ranking answers.
#include "ranking/TesmoNetAnswer.h"

#include <cstdlib>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"

namespace TesmoNetAnswer {

namespace {

enum NodeType { kElementStart = 1, kText = 3, kDocumentType = 10, kElementEnd = 15 };

// Swallows libxml2's diagnostics: they quote the answer, which can carry a password.
void SilentGenericError(void*, const char*, ...) {}
void SilentStructuredError(void*, xmlErrorPtr) {}

// Owns one reader over an answer held in memory; frees it and cleans up the parser at the end.
// While it lives, libxml2 reports to handlers that print nothing, whatever the options say
// (a huge text node is reported even with XML_PARSE_NOERROR); the handlers in force before
// are put back afterwards.
class Reader {
public:
    explicit Reader(const std::string& answer)
        : m_previousGeneric(xmlGenericError)
        , m_previousGenericContext(xmlGenericErrorContext)
        , m_previousStructured(xmlStructuredError)
        , m_previousStructuredContext(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, SilentGenericError);
        xmlSetStructuredErrorFunc(nullptr, SilentStructuredError);
        m_reader = xmlReaderForDoc(reinterpret_cast<const xmlChar*>(answer.c_str()), nullptr, nullptr,
                                   ReaderOptions());
        if (m_reader) xmlTextReaderSetStructuredErrorHandler(m_reader, SilentStructuredError, nullptr);
    }
    ~Reader()
    {
        if (m_reader) xmlFreeTextReader(m_reader);
        if (m_doc) xmlFreeDoc(m_doc);
        // NOTE: the game runs libxml2 on its main thread only, so the global clean-up here
        // cannot pull state from under another reader.
        xmlCleanupParser();
        xmlSetGenericErrorFunc(m_previousGenericContext, m_previousGeneric);
        xmlSetStructuredErrorFunc(m_previousStructuredContext, m_previousStructured);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Next()
    {
        m_last = m_reader ? xmlTextReaderRead(m_reader) : -1;
        return m_last == 1;
    }
    // The reader gave up on the answer (not well-formed, not UTF-8, an entity that expands
    // too far, or no reader at all), as opposed to reaching its end.
    bool Failed() const { return m_last < 0; }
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

    // At a document type node: whether it declares anything inside the document (an internal
    // subset), where entities that expand without bound would live. One that only names an
    // external DTD (never loaded) declares nothing.
    bool DeclaresInside()
    {
        // WARNING: once asked for, the document is the caller's to free (the destructor does).
        if (!m_doc) m_doc = xmlTextReaderCurrentDoc(m_reader);
        return !m_doc || (m_doc->intSubset && m_doc->intSubset->children);
    }

    std::string Value()
    {
        xmlChar* own = xmlTextReaderValue(m_reader);
        std::string text = own ? reinterpret_cast<const char*>(own) : "";
        if (own) xmlFree(own);
        return text;
    }

private:
    xmlGenericErrorFunc m_previousGeneric;
    void* m_previousGenericContext;
    xmlStructuredErrorFunc m_previousStructured;
    void* m_previousStructuredContext;
    xmlTextReaderPtr m_reader = nullptr;
    xmlDocPtr m_doc = nullptr;
    int m_last = 0;
};

// What a ranking answer holds, read in full before any of it reaches a table.
struct RankingAnswer {
    struct Row {
        long rank;
        long score;
        std::string name;
    };
    std::vector<Row> rows;
    bool hasMe = false;
    int me = -1;            // the last "me" the answer gave
    bool badRow = false;    // rows stopped at one with a negative rank or score or no name
    bool unreadable = false; // not well-formed, or with declarations in its document type
};

RankingAnswer ReadRows(const std::string& answer)
{
    enum State { kOutside, kInItem, kInScore, kInRank, kInName, kInMe };
    static const char* const kChildren[] = {"score", "rank", "name", "me"};
    static const State kChildStates[] = {kInScore, kInRank, kInName, kInMe};

    // NOTE: the pending rank and name live across items: an item that leaves one out reuses
    // the previous item's value.
    long pendingRank = -1;
    std::string pendingName;
    State state = kOutside;
    RankingAnswer out;

    // NOTE: the whole document is read even after a rejected row or the last row kept, so that
    // an answer that turns out not to be well-formed changes nothing.
    bool rowsEnded = false;
    Reader reader(answer);
    while (reader.Next()) {
        const int type = reader.Type();
        if (type == kDocumentType && reader.DeclaresInside()) {
            // The service declares nothing in its answers; one that does (entities that expand
            // without bound) is no answer of the service.
            out.unreadable = true;
            return out;
        }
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
                out.hasMe = true;
                out.me = std::atoi(reader.Value().c_str());
                break;
            case kInScore: {
                if (rowsEnded) break;
                long score = std::atol(reader.Value().c_str());
                if (pendingRank < 0 || score < 0 || pendingName.empty()) {
                    out.badRow = true;
                    rowsEnded = true;
                    break;
                }
                out.rows.push_back({pendingRank, score, pendingName});
                if (out.rows.size() >= size_t(ranking_detail::kMaxRows)) rowsEnded = true;
                break;
            }
            default:
                break;
            }
        }
    }
    out.unreadable = reader.Failed();
    return out;
}

// An answer the reader gave up on is a failed download: the table stays as it was. Otherwise
// the table is cleared and takes the rows read (up to a rejected row, which fails the call).
template <class TableT>
bool StoreRows(const std::string& answer, TableT& table, long kindValue)
{
    const RankingAnswer read = ReadRows(answer);
    if (read.unreadable) return false;
    const int kind = static_cast<int>(kindValue);
    table.FreeRanking(kind);
    for (size_t i = 0; i < read.rows.size(); ++i) {
        const RankingAnswer::Row& row = read.rows[i];
        table.SetRanking(static_cast<int>(i), row.rank, row.score, row.name, kind);
    }
    if (read.hasMe) table.SetMyIndex(read.me, kind);
    return !read.badRow;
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
        if (type == kDocumentType && reader.DeclaresInside()) return std::string();
        if (type == kElementStart) {
            if (state == kOutside) {
                if (reader.NameIs("data")) state = kInData;
            } else if (state == kInData) {
                if (reader.NameIs(child)) {
                    state = kInChild;
                    // The value is the element's text nodes joined (a comment splits it; CDATA
                    // is not read); a repeated element replaces the one before.
                    result.clear();
                }
            }
        } else if (type == kElementEnd) {
            if (state == kInData) {
                state = kOutside;
            } else if (state == kInChild) {
                state = kInData;
            }
        } else if (type == kText && state == kInChild) {
            result += reader.Value();
        }
    }
    return result;
}

bool ReadRankingRows(const std::string& answer, DB_Ranking& table, long kind)
{
    return StoreRows(answer, table, kind);
}

bool ReadRankingRows(const std::string& answer, DB_MyRanking& table, long kind)
{
    return StoreRows(answer, table, kind);
}

} // namespace TesmoNetAnswer
