// Apple XML property lists read into a small value tree, and the "{x,y}" / "{{x,y},{w,h}}" strings sheets use.
#pragma once

#include "engine/core/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class PlistValue {
public:
    enum class Type { Null, Dict, Array, String, Integer, Real, Bool, Data, Date };
    using Dict = std::map<std::string, PlistValue>;
    using Array = std::vector<PlistValue>;

    PlistValue() = default;
    static PlistValue makeString(std::string s, Type t = Type::String);
    static PlistValue makeInteger(int64_t v);
    static PlistValue makeReal(double v);
    static PlistValue makeBool(bool v);
    static PlistValue makeDict();
    static PlistValue makeArray();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isDict() const { return m_type == Type::Dict; }
    bool isArray() const { return m_type == Type::Array; }

    // Lenient conversions, as the exporting tools are not consistent (numbers written as
    // strings, bools as integers). `ok` (when given) says whether the value converted.
    std::string asString() const;
    double asDouble(bool* ok = nullptr) const;
    float asFloat(bool* ok = nullptr) const { return static_cast<float>(asDouble(ok)); }
    int64_t asInteger(bool* ok = nullptr) const;
    int asInt(bool* ok = nullptr) const { return static_cast<int>(asInteger(ok)); }
    bool asBool() const;

    // Dict members (null when absent or when this is no dict).
    const PlistValue* get(const std::string& key) const;
    // The first present key of several spellings (e.g. "frame" then "textureRect").
    const PlistValue* getAny(std::initializer_list<const char*> keys) const;
    const Dict& dict() const;
    Dict& dict();
    const Array& array() const;
    Array& array();

    // The raw text of a <string>, <data> (whitespace removed, still base64) or <date>.
    const std::string& text() const { return m_text; }

private:
    Type m_type = Type::Null;
    std::string m_text;
    int64_t m_int = 0;
    double m_real = 0.0;
    bool m_bool = false;
    std::shared_ptr<Dict> m_dict;
    std::shared_ptr<Array> m_array;
};

// Reads a property list from memory or a file (asset name or path). On failure returns false
// and sets `error` to a short reason; `out` is then a Null value.
bool parsePlist(const char* data, size_t length, PlistValue& out, std::string* error = nullptr);
bool readPlistFile(const std::string& file, PlistValue& out, std::string* error = nullptr);

// "{x,y}" into a point/size and "{{x,y},{w,h}}" into a rect; spaces allowed. False (and the
// output untouched) when the text is not of that shape.
bool parsePoint(const std::string& s, Vec2& out);
bool parseSize(const std::string& s, Size& out);
bool parseRect(const std::string& s, Rect& out);

} // namespace engine
