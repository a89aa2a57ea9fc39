// Property-list reading through libxml2's tree parser (no network, no entity expansion, no DTD
// declarations).
#include "engine/resource/Plist.h"

#include "engine/system/FileUtils.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine {

// ---- values -------------------------------------------------------------------------------

PlistValue PlistValue::makeString(std::string s, Type t)
{
    // Strings, data and dates share the same text field; the type tag alone tells them apart, and
    // the numeric conversions use it to refuse data and dates.
    PlistValue v;
    v.m_type = t;
    v.m_text = std::move(s);
    return v;
}
PlistValue PlistValue::makeInteger(int64_t i)
{
    PlistValue v;
    v.m_type = Type::Integer;
    v.m_int = i;
    return v;
}
PlistValue PlistValue::makeReal(double d)
{
    PlistValue v;
    v.m_type = Type::Real;
    v.m_real = d;
    return v;
}
PlistValue PlistValue::makeBool(bool b)
{
    PlistValue v;
    v.m_type = Type::Bool;
    v.m_bool = b;
    return v;
}
// The container is created at once because get() dereferences m_dict after checking the type
// alone. Copies of a value share this container, so an entry added through one copy shows in the
// others.
PlistValue PlistValue::makeDict()
{
    PlistValue v;
    v.m_type = Type::Dict;
    v.m_dict = std::make_shared<Dict>();
    return v;
}
PlistValue PlistValue::makeArray()
{
    PlistValue v;
    v.m_type = Type::Array;
    v.m_array = std::make_shared<Array>();
    return v;
}

namespace {
// Accepts one finite number with optional blanks around it: " 12 " gives 12, while "", "12px" and
// "1e999" fail. out is written only on success.
bool parseNumber(const std::string& s, double& out)
{
    const char* b = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*b))) ++b;
    if (!*b) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const double d = std::strtod(b, &end);
    if (end == b || errno == ERANGE || !std::isfinite(d)) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end) return false;
    out = d;
    return true;
}
} // namespace

std::string PlistValue::asString() const
{
    switch (m_type) {
    case Type::String:
    case Type::Data:
    case Type::Date: return m_text;
    case Type::Integer: return std::to_string(m_int);
    case Type::Real: {
        char buf[64];
        // 17 significant digits are enough to read the same double back, at the price of output
        // such as 0.10000000000000001 for 0.1.
        std::snprintf(buf, sizeof buf, "%.17g", m_real);
        return buf;
    }
    case Type::Bool: return m_bool ? "true" : "false";
    // Null, dict and array values have no text form and give an empty string.
    default: return std::string();
    }
}

// Without ok, a failed conversion cannot be told from a real 0. Data and date values do not
// convert even when their text looks numeric.
double PlistValue::asDouble(bool* ok) const
{
    double d = 0.0;
    bool good = true;
    switch (m_type) {
    case Type::Integer: d = double(m_int); break;
    case Type::Real: d = m_real; break;
    case Type::Bool: d = m_bool ? 1.0 : 0.0; break;
    case Type::String: good = parseNumber(m_text, d); break;
    default: good = false;
    }
    if (ok) *ok = good;
    return good ? d : 0.0;
}

int64_t PlistValue::asInteger(bool* ok) const
{
    // Integers skip the double route, which is exact only up to 2^53: 9007199254740993 would come
    // back as 9007199254740992.
    if (m_type == Type::Integer) {
        if (ok) *ok = true;
        return m_int;
    }
    bool good = false;
    const double d = asDouble(&good);
    // The bounds sit just inside the int64_t range of about 9.22e18, so the cast below is defined.
    // It truncates toward zero: "3.9" gives 3 and -3.9 gives -3.
    if (good && !(d >= -9.2e18 && d <= 9.2e18)) good = false;  // also rejects NaN
    if (ok) *ok = good;
    return good ? static_cast<int64_t>(d) : 0;
}

bool PlistValue::asBool() const
{
    switch (m_type) {
    case Type::Bool: return m_bool;
    case Type::Integer: return m_int != 0;
    case Type::Real: return m_real != 0.0;
    // Strings are compared exactly, so "True" and " 1" are false. The string "2" is false as well,
    // although the integer 2 is true.
    case Type::String: return m_text == "true" || m_text == "YES" || m_text == "yes" || m_text == "1";
    default: return false;
    }
}

// The pointer refers to the entry inside the dict and becomes invalid when that entry is erased or
// the last value sharing the dict goes away.
const PlistValue* PlistValue::get(const std::string& key) const
{
    if (m_type != Type::Dict) return nullptr;
    auto it = m_dict->find(key);
    return it == m_dict->end() ? nullptr : &it->second;
}

// The order of the list is the priority. A key that is present wins even if its value later fails
// to convert.
const PlistValue* PlistValue::getAny(std::initializer_list<const char*> keys) const
{
    for (const char* k : keys)
        if (const PlistValue* v = get(k)) return v;
    return nullptr;
}

// A value without a dict gives a shared empty one, so callers can iterate without testing the type
// first.
const PlistValue::Dict& PlistValue::dict() const
{
    static const Dict empty;
    return m_dict ? *m_dict : empty;
}
// Unlike the const overload, this changes a value that has no dict into an empty dict. Use a const
// reference when only looking.
PlistValue::Dict& PlistValue::dict()
{
    if (!m_dict) {
        m_type = Type::Dict;
        m_dict = std::make_shared<Dict>();
    }
    return *m_dict;
}
const PlistValue::Array& PlistValue::array() const
{
    static const Array empty;
    return m_array ? *m_array : empty;
}
// Creates the array on demand, as the non-const dict() does, and retags the value.
PlistValue::Array& PlistValue::array()
{
    if (!m_array) {
        m_type = Type::Array;
        m_array = std::make_shared<Array>();
    }
    return *m_array;
}

// ---- XML ----------------------------------------------------------------------------------

namespace {

// Limits the recursion of convert(), so deeply nested input ends in an error before it can exhaust
// the stack. The top value has depth 0, so depth 64 is still accepted and 65 is refused.
constexpr int kMaxDepth = 64;

bool isElement(xmlNode* n) { return n && n->type == XML_ELEMENT_NODE; }

// Skips the text nodes that indentation creates between tags, and comments. It may return n
// itself, so loops pass c->next to move forward.
xmlNode* nextElement(xmlNode* n)
{
    while (n && n->type != XML_ELEMENT_NODE) n = n->next;
    return n;
}

// xmlNodeGetContent returns an allocated copy that the caller must release with xmlFree, hence the
// copy into a std::string first. The text of nested elements is included.
std::string nodeText(xmlNode* n)
{
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    if (c) xmlFree(c);
    return s;
}

// Dereferences n, so callers check for null first.
bool nameIs(xmlNode* n, const char* name) { return std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0; }

// Builds the value for one element and calls itself for the children of dicts and arrays. On
// failure out may hold a partial tree, which parsePlist() clears.
bool convert(xmlNode* n, PlistValue& out, std::string& error, int depth)
{
    if (depth > kMaxDepth) {
        error = "nesting too deep";
        return false;
    }
    const std::string name = reinterpret_cast<const char*>(n->name);
    if (name == "dict") {
        out = PlistValue::makeDict();
        // Keys and values are siblings in the XML, so one pass of this loop consumes two elements:
        // c is the key and v the element after it.
        for (xmlNode* c = nextElement(n->children); c; c = nextElement(c->next)) {
            if (!nameIs(c, "key")) {
                error = "dict entry without <key>";
                return false;
            }
            const std::string key = nodeText(c);
            xmlNode* v = nextElement(c->next);
            // Two keys in a row mean that the first has no value. Without this test the second key
            // would be taken for the value and the pairing would shift.
            if (!v || nameIs(v, "key")) {
                error = "key '" + key + "' has no value";
                return false;
            }
            PlistValue value;
            if (!convert(v, value, error, depth + 1)) return false;
            // When a key occurs twice, the later value replaces the earlier one.
            out.dict()[key] = std::move(value);
            // Moves onto the value, so that the loop step continues with the element after it.
            c = v;
        }
        return true;
    }
    if (name == "array") {
        out = PlistValue::makeArray();
        for (xmlNode* c = nextElement(n->children); c; c = nextElement(c->next)) {
            PlistValue value;
            if (!convert(c, value, error, depth + 1)) return false;
            out.array().push_back(std::move(value));
        }
        return true;
    }
    if (name == "string") {
        out = PlistValue::makeString(nodeText(n));
        return true;
    }
    if (name == "integer" || name == "real") {
        const std::string text = nodeText(n);
        double d = 0.0;
        if (!parseNumber(text, d)) {
            error = "bad number '" + text + "'";
            return false;
        }
        if (name == "integer") {
            char* end = nullptr;
            errno = 0;
            // Text that strtoll cannot read completely, or that overflows, is kept as a real from
            // the earlier parse: "42" becomes Integer 42, "3.7" becomes Real 3.7, and
            // 99999999999999999999 becomes Real 1e20. errno is cleared first for the same reason
            // as in parseNumber().
            const long long i = std::strtoll(text.c_str(), &end, 10);
            out = (errno == 0 && end && *end == '\0') ? PlistValue::makeInteger(i) : PlistValue::makeReal(d);
        } else {
            out = PlistValue::makeReal(d);
        }
        return true;
    }
    if (name == "true" || name == "false") {
        out = PlistValue::makeBool(name == "true");
        return true;
    }
    if (name == "data") {
        std::string text = nodeText(n), clean;
        // Base64 is usually wrapped and indented in the file; the blanks are dropped, but the text
        // is not decoded.
        for (char ch : text)
            if (!std::isspace(static_cast<unsigned char>(ch))) clean += ch;
        out = PlistValue::makeString(std::move(clean), PlistValue::Type::Data);
        return true;
    }
    if (name == "date") {
        out = PlistValue::makeString(nodeText(n), PlistValue::Type::Date);
        return true;
    }
    error = "unknown element <" + name + ">";
    return false;
}

} // namespace

bool parsePlist(const char* data, size_t length, PlistValue& out, std::string* error)
{
    // Cleared at the start so that the early returns below also leave a Null value.
    out = PlistValue();
    std::string err;
    if (!data || length == 0) {
        if (error) *error = "empty file";
        return false;
    }
    // xmlReadMemory takes the length as an int, so a larger size would not survive the cast.
    if (length > static_cast<size_t>(INT32_MAX)) {
        if (error) *error = "file too large";
        return false;
    }
    // NOTE: NOERROR/NOWARNING keep libxml2 quiet (it prints to stderr otherwise); the caller
    // logs one line instead. No external DTD is loaded and entities are not substituted.
    xmlDoc* doc = xmlReadMemory(data, static_cast<int>(length), "plist.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        if (error) *error = "not well-formed XML";
        return false;
    }
    // WARNING: declarations in the document (an internal DTD subset) are refused: an entity
    // declared there would be expanded when a value's text is read (a small file, a huge
    // string). The usual <!DOCTYPE plist PUBLIC ...> names an external DTD only, which is never
    // loaded, and stays accepted.
    if (doc->intSubset && doc->intSubset->children) {
        // From here on the document belongs to this function, and each way out has to free it.
        xmlFreeDoc(doc);
        if (error) *error = "a property list with DTD declarations is refused";
        return false;
    }
    bool ok = false;
    xmlNode* root = xmlDocGetRootElement(doc);
    // An absent root is caught by isElement(), which accepts null, before nameIs() reads the name.
    if (!isElement(root) || !nameIs(root, "plist")) {
        err = "root element is not <plist>";
    } else {
        // Only the first element inside <plist> is converted; later siblings are ignored.
        xmlNode* top = nextElement(root->children);
        if (!top) err = "empty <plist>";
        else ok = convert(top, out, err, 0);
    }
    // The tree can be freed here because convert() copied the text it needed into the values and
    // err.
    xmlFreeDoc(doc);
    if (!ok) {
        out = PlistValue();
        if (error) *error = err;
    }
    return ok;
}

// The name is resolved through FileUtils before reading. A file that reads as zero bytes is
// reported by parsePlist() as "empty file".
bool readPlistFile(const std::string& file, PlistValue& out, std::string* error)
{
    out = PlistValue();
    std::vector<unsigned char> bytes;
    FileUtils* fu = FileUtils::getInstance();
    if (!fu->getFileData(fu->fullPathForFilename(file), bytes)) {
        if (error) *error = "cannot read file";
        return false;
    }
    return parsePlist(reinterpret_cast<const char*>(bytes.data()), bytes.size(), out, error);
}

// ---- "{...}" strings ------------------------------------------------------------------------

namespace {
// Reads the numbers of a braced list whose shape is given as a pattern like "{n,n}" or
// "{{n,n},{n,n}}" ('n' = a number, blanks ignored).
bool parseShape(const std::string& s, const char* pattern, float* values)
{
    // Walks the text and the pattern together. For "{ 3, 4}" and "{n,n}" it matches '{', stores 3,
    // matches ',', stores 4 and matches '}'. values needs one slot for each 'n' in the pattern.
    const char* p = s.c_str();
    int k = 0;
    for (const char* q = pattern; *q; ++q) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (*q == 'n') {
            char* end = nullptr;
            errno = 0;
            const double d = std::strtod(p, &end);
            if (end == p || errno == ERANGE || !std::isfinite(d)) return false;
            // Numbers are stored as they are met, so a later mismatch leaves values partly filled.
            // The callers pass a local array and touch their output only on success.
            values[k++] = static_cast<float>(d);
            p = end;
        } else {
            if (*p != *q) return false;
            ++p;
        }
    }
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Anything but blanks after the last brace is a failure, so "{1,2}x" is refused.
    return *p == '\0';
}
} // namespace

bool parsePoint(const std::string& s, Vec2& out)
{
    float v[2];
    if (!parseShape(s, "{n,n}", v)) return false;
    out = Vec2(v[0], v[1]);
    return true;
}

bool parseSize(const std::string& s, Size& out)
{
    float v[2];
    if (!parseShape(s, "{n,n}", v)) return false;
    out = Size(v[0], v[1]);
    return true;
}

bool parseRect(const std::string& s, Rect& out)
{
    float v[4];
    // The four numbers arrive in text order: "{{2,4},{30,40}}" gives origin 2,4 and size 30 by 40.
    if (!parseShape(s, "{{n,n},{n,n}}", v)) return false;
    out = Rect(v[0], v[1], v[2], v[3]);
    return true;
}

} // namespace engine
