// MiniXml: the browser build's XML reader (no libxml2 there): one strict parser of UTF-8 documents
// that yields the nodes in document order, and the tree and pull-reader views of them.
#include "libxml/parser.h"
#include "engine/core/Utf8.h"
#include "libxml/xmlreader.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Parses a whole XML document up front into a flat list of events in document order and serves it
// in two ways. xmlReadMemory() links the events into a node tree and gives nothing for a faulty
// document. xmlReaderForDoc() keeps the list for xmlTextReaderRead() to step through, so events
// before a fault are still delivered and the fault shows at the end as -1. Strings returned by the
// content, name and value calls are copies the caller releases with xmlFree().
xmlGenericErrorFunc xmlGenericError = nullptr;
void* xmlGenericErrorContext = nullptr;
xmlStructuredErrorFunc xmlStructuredError = nullptr;
void* xmlStructuredErrorContext = nullptr;

void xmlSetGenericErrorFunc(void* ctx, xmlGenericErrorFunc handler)
{
    xmlGenericError = handler;
    xmlGenericErrorContext = ctx;
}

void xmlSetStructuredErrorFunc(void* ctx, xmlStructuredErrorFunc handler)
{
    xmlStructuredError = handler;
    xmlStructuredErrorContext = ctx;
}

void xmlCleanupParser() {}

void xmlFree(void* p) { std::free(p); }

int xmlStrcmp(const xmlChar* a, const xmlChar* b)
{
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

namespace {

// xmlTextReaderNodeType() hands these numbers out unchanged, so they must stay equal to libxml2's
// reader node types.
enum EventType { kStart = 1, kText = 3, kCData = 4, kComment = 8, kBlank = 14, kEnd = 15 };

struct Event {
    EventType type;
    std::string name;   // elements
    std::string value;  // text, CDATA, comments
    // Set on kStart only; such an element gets no kEnd event, so whoever walks the events must
    // treat it as closed at once.
    bool selfClosed = false;
};

// As deep as libxml2 nests by default.
constexpr int kMaxDepth = 256;

// Made with malloc because xmlFree() and ~xmlDoc() release it with free(); null when memory runs
// out.
xmlChar* copyText(const std::string& s)
{
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return reinterpret_cast<xmlChar*>(p);
}

// Well-formed UTF-8 (the game's one decoder) of XML characters only.
bool validUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const engine::utf8::Decoded d = engine::utf8::decode(s, i);
        if (!d.valid) return false;
        // XML allows only these three control characters. Refusing zero also means no event text
        // is cut short when read as a C string.
        if (d.codePoint < 0x20 && d.codePoint != '\t' && d.codePoint != '\n' && d.codePoint != '\r') return false;
        i += d.length;
    }
    return true;
}

// Recursive descent over m_s with one cursor, m_i, that moves forward and never passes the end. A
// parsing method that returns true leaves m_i just past its construct; false stops the whole
// parse, and events already pushed stay in the list.
class Parser {
public:
    explicit Parser(std::string text) : m_s(std::move(text)) {}

    // The events up to the first fault; false when there was one.
    bool run(std::vector<Event>& events)
    {
        m_events = &events;
        // Checked once for the whole text, so the scanning below can copy bytes of 0x80 and up
        // without decoding them.
        if (!validUtf8(m_s)) return false;
        // A byte-order mark, then the declaration and anything before the root.
        if (m_s.compare(0, 3, "\xef\xbb\xbf") == 0) m_i = 3;
        if (!misc(true)) return false;
        if (!at("<") || !element(0)) return false;
        if (!misc(false)) return false;
        // Anything left over, such as a second root or stray text, is a fault.
        return m_i == m_s.size();
    }

private:
    bool at(const char* t) const { return m_s.compare(m_i, std::strlen(t), t) == 0; }
    bool end() const { return m_i >= m_s.size(); }
    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace()
    {
        while (!end() && space(m_s[m_i])) ++m_i;
    }
    // The bytes of a multi-byte character all count as name characters, which keeps it whole. The
    // parameter is unsigned because std::isalnum is undefined for negative values other than EOF.
    static bool nameChar(unsigned char c)
    {
        return c >= 0x80 || std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
    }
    bool name(std::string& out)
    {
        const size_t start = m_i;
        if (end()) return false;
        const unsigned char first = static_cast<unsigned char>(m_s[m_i]);
        if (!(first >= 0x80 || std::isalpha(first) || first == '_' || first == ':')) return false;
        while (!end() && nameChar(static_cast<unsigned char>(m_s[m_i]))) ++m_i;
        out = m_s.substr(start, m_i - start);
        return true;
    }
    // Comments, processing instructions, white space (and before the root, the declaration and
    // one DOCTYPE, skipped whole).
    bool misc(bool prolog)
    {
        bool doctype = false;
        while (true) {
            skipSpace();
            if (at("<?")) {
                const size_t close = m_s.find("?>", m_i + 2);
                if (close == std::string::npos) return false;
                m_i = close + 2;
            } else if (at("<!--")) {
                if (!comment(false)) return false;
            } else if (prolog && !doctype && at("<!DOCTYPE")) {
                doctype = true;
                int brackets = 0;
                char quote = 0;
                // Only a '>' outside quotes and brackets ends the DOCTYPE: one closing a
                // declaration inside [ ] is met with `brackets` at 1 and passed over, the one
                // after ']' finds 0.
                for (m_i += 9;; ++m_i) {
                    if (end()) return false;
                    const char c = m_s[m_i];
                    if (quote) {
                        if (c == quote) quote = 0;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '[') {
                        ++brackets;
                    } else if (c == ']') {
                        --brackets;
                    } else if (c == '>' && brackets <= 0) {
                        ++m_i;
                        break;
                    }
                }
            } else {
                return true;
            }
        }
    }
    // `report` is false outside the root, so comments there leave no event and the root is the
    // tree's only top-level node.
    bool comment(bool report)
    {
        const size_t close = m_s.find("-->", m_i + 4);
        if (close == std::string::npos) return false;
        if (report) m_events->push_back({kComment, std::string(), m_s.substr(m_i + 4, close - m_i - 4)});
        m_i = close + 3;
        return true;
    }
    // An entity or character reference at m_i ('&'), appended to `out`.
    bool reference(std::string& out)
    {
        const size_t semi = m_s.find(';', m_i);
        // Keeps a stray '&' from pairing with a distant ';'. The largest code point, &#x10FFFF; in
        // hexadecimal, has its ';' 9 bytes on.
        if (semi == std::string::npos || semi - m_i > 12) return false;
        const std::string ref = m_s.substr(m_i + 1, semi - m_i - 1);
        m_i = semi + 1;
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) return false;
            uint32_t cp = 0;
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else return false;
                cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
                // Tested after every digit so cp cannot overflow: 0x10ffff * 16 + 15 still fits 32
                // bits. For &#x41; the digits give 4, then 4 * 16 + 1 = 65, 'A'.
                if (cp > 0x10ffff) return false;
            }
            if (cp == 0 || (cp >= 0xd800 && cp <= 0xdfff) || (cp < 0x20 && cp != 9 && cp != 10 && cp != 13))
                return false;
            engine::utf8::encode(cp, out);
        } else {
            return false;  // no DTD is read, so no other entity is known
        }
        return true;
    }
    // Reads to the end of the start tag and tells through `selfClosed` how it closed. Keys and
    // values are parsed to check the syntax, then dropped.
    bool attributes(bool& selfClosed)
    {
        while (true) {
            const size_t before = m_i;
            skipSpace();
            if (end()) return false;
            if (at("/>")) {
                m_i += 2;
                selfClosed = true;
                return true;
            }
            if (at(">")) {
                ++m_i;
                selfClosed = false;
                return true;
            }
            if (m_i == before) return false;  // attributes are separated by white space
            std::string key, value;
            if (!name(key)) return false;
            skipSpace();
            if (!at("=")) return false;
            ++m_i;
            skipSpace();
            if (end() || (m_s[m_i] != '"' && m_s[m_i] != '\'')) return false;
            const char quote = m_s[m_i++];
            while (true) {
                if (end() || m_s[m_i] == '<') return false;
                if (m_s[m_i] == quote) {
                    ++m_i;
                    break;
                }
                if (m_s[m_i] == '&') {
                    if (!reference(value)) return false;
                } else {
                    value += m_s[m_i++];
                }
            }
        }
    }
    // Pushes the text gathered so far as one event. References are already decoded into it, so a
    // run of just &#32; counts as blank. An empty run pushes nothing, so callers flush before
    // markup without checking.
    void flushText(std::string& text)
    {
        if (text.empty()) return;
        bool blank = true;
        for (char c : text) blank = blank && space(c);
        m_events->push_back({blank ? kBlank : kText, std::string(), text});
        text.clear();
    }
    bool element(int depth)
    {
        // The root is depth 0, so 256 nested elements pass and the next one fails; this bounds the
        // recursion here and in gatherText().
        if (depth >= kMaxDepth) return false;
        ++m_i;  // '<'
        std::string tag;
        if (!name(tag)) return false;
        bool selfClosed = false;
        if (!attributes(selfClosed)) return false;
        m_events->push_back({kStart, tag, std::string(), selfClosed});
        if (selfClosed) return true;
        std::string text;
        while (true) {
            if (end()) return false;
            // The longer openings are tested before the bare '<', which would match them too. An
            // unknown one starting with '<!' reaches element() and fails in name().
            if (at("</")) {
                flushText(text);
                m_i += 2;
                std::string closing;
                if (!name(closing) || closing != tag) return false;
                skipSpace();
                if (!at(">")) return false;
                ++m_i;
                m_events->push_back({kEnd, tag, std::string()});
                return true;
            }
            if (at("<!--")) {
                flushText(text);
                if (!comment(true)) return false;
            } else if (at("<![CDATA[")) {
                flushText(text);
                const size_t close = m_s.find("]]>", m_i + 9);
                if (close == std::string::npos) return false;
                m_events->push_back({kCData, std::string(), m_s.substr(m_i + 9, close - m_i - 9)});
                m_i = close + 3;
            } else if (at("<?")) {
                // The instruction leaves no event, yet it splits the text around it in two.
                flushText(text);
                const size_t close = m_s.find("?>", m_i + 2);
                if (close == std::string::npos) return false;
                m_i = close + 2;
            } else if (at("<")) {
                flushText(text);
                if (!element(depth + 1)) return false;
            } else if (m_s[m_i] == '&') {
                if (!reference(text)) return false;
            } else {
                // XML bars this sequence from plain text.
                if (at("]]>")) return false;
                text += m_s[m_i++];
            }
        }
    }

    std::string m_s;
    size_t m_i = 0;
    std::vector<Event>* m_events = nullptr;
};

} // namespace

// The tree: nodes owned by the document.
struct xmlDoc {
    std::vector<std::unique_ptr<xmlNode>> nodes;
    std::vector<std::string> names;
    xmlNode* root = nullptr;
    ~xmlDoc()
    {
        // Nodes hold their content as a bare pointer from copyText(), so it is freed here while
        // they still exist.
        for (auto& n : nodes) std::free(n->content);
    }
};

// Builds the tree in one pass, with `parent` the open element and `last` its newest child. For an
// element a holding an empty b and the text x: a becomes root and parent, b becomes a's first
// child, x is linked as b's next, and the end event makes a `last` and the parent null. Returns
// null for empty input or a fault; the caller frees the result with xmlFreeDoc().
xmlDoc* xmlReadMemory(const char* buffer, int size, const char*, const char*, int)
{
    if (!buffer || size <= 0) return nullptr;
    std::vector<Event> events;
    if (!Parser(std::string(buffer, static_cast<size_t>(size))).run(events)) return nullptr;
    auto doc = std::make_unique<xmlDoc>();
    // Nodes point into these strings, and a reallocation could move the characters of short ones.
    // Each event adds at most one name, so this capacity is enough.
    doc->names.reserve(events.size());
    xmlNode* parent = nullptr;
    xmlNode* last = nullptr;  // the last child added to `parent`
    std::vector<xmlNode*> lastOf;
    for (const Event& e : events) {
        if (e.type == kEnd) {
            last = parent;
            parent = parent ? parent->parent : nullptr;
            continue;
        }
        doc->nodes.push_back(std::make_unique<xmlNode>());
        xmlNode* n = doc->nodes.back().get();
        n->parent = parent;
        if (e.type == kStart) {
            n->type = XML_ELEMENT_NODE;
            doc->names.push_back(e.name);
        } else {
            n->type = e.type == kCData ? XML_CDATA_SECTION_NODE : e.type == kComment ? XML_COMMENT_NODE : XML_TEXT_NODE;
            doc->names.push_back(e.type == kComment ? "comment" : "text");
            n->content = copyText(e.value);
        }
        n->name = reinterpret_cast<const xmlChar*>(doc->names.back().c_str());
        if (!parent) {
            if (!doc->root) doc->root = n;
        } else if (last && last->parent == parent) {
            last->next = n;
        } else {
            parent->children = n;
        }
        last = n;
        if (e.type == kStart && !e.selfClosed) {
            parent = n;
            // No child yet, so the next node goes into `children` instead of a sibling's `next`.
            last = nullptr;
        }
    }
    return doc.release();
}

xmlNode* xmlDocGetRootElement(xmlDoc* doc) { return doc ? doc->root : nullptr; }

void xmlFreeDoc(xmlDoc* doc) { delete doc; }

namespace {
void gatherText(const xmlNode* n, std::string& out)
{
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) gatherText(n->children, out);
        else if (n->type != XML_COMMENT_NODE && n->content) out += reinterpret_cast<const char*>(n->content);
    }
}
} // namespace

// For an element, joins the text below it without comments: text x, a child holding y, a comment
// and text z give "xyz". Starting at the children keeps the element's own siblings out. A comment
// node asked for directly does return its text, and an element without text gives an empty string,
// not null.
xmlChar* xmlNodeGetContent(const xmlNode* node)
{
    if (!node) return nullptr;
    std::string text;
    if (node->type == XML_ELEMENT_NODE) gatherText(node->children, text);
    else if (node->content) text = reinterpret_cast<const char*>(node->content);
    return copyText(text);
}

struct xmlTextReader {
    std::vector<Event> events;
    bool wellFormed = false;
    size_t next = 0;
    // Points into `events`, which must not change after the parse; null before the first read and
    // after the last event.
    const Event* current = nullptr;
};

xmlTextReaderPtr xmlReaderForDoc(const xmlChar* text, const char*, const char*, int)
{
    if (!text) return nullptr;
    auto reader = std::make_unique<xmlTextReader>();
    // A fault is not reported here; xmlTextReaderRead() tells of it once the events run out.
    reader->wellFormed = Parser(reinterpret_cast<const char*>(text)).run(reader->events);
    return reader.release();
}

int xmlTextReaderRead(xmlTextReaderPtr reader)
{
    if (!reader) return -1;
    if (reader->next < reader->events.size()) {
        reader->current = &reader->events[reader->next++];
        return 1;
    }
    reader->current = nullptr;
    return reader->wellFormed ? 0 : -1;
}

int xmlTextReaderNodeType(xmlTextReaderPtr reader)
{
    return reader && reader->current ? reader->current->type : 0;
}

xmlChar* xmlTextReaderName(xmlTextReaderPtr reader)
{
    if (!reader || !reader->current) return nullptr;
    switch (reader->current->type) {
    case kStart:
    case kEnd: return copyText(reader->current->name);
    case kText:
    case kBlank: return copyText("#text");
    case kCData: return copyText("#cdata-section");
    case kComment: return copyText("#comment");
    }
    return nullptr;
}

// Null for element starts and ends, whereas an empty comment or CDATA section gives an empty
// string.
xmlChar* xmlTextReaderValue(xmlTextReaderPtr reader)
{
    if (!reader || !reader->current) return nullptr;
    if (reader->current->type == kStart || reader->current->type == kEnd) return nullptr;
    return copyText(reader->current->value);
}

void xmlTextReaderSetStructuredErrorHandler(xmlTextReaderPtr, xmlStructuredErrorFunc, void*) {}

void xmlFreeTextReader(xmlTextReaderPtr reader) { delete reader; }
