// Json: the one JSON string writer of the command-line programs (pellora-save, pellora-net,
// pellora-sim), so that the same text prints the same way from each of them.
#pragma once

#include <string>

#include "engine/core/Utf8.h"

// Appends `s` as a JSON string. Well-formed UTF-8 passes through; '"' and '\' are escaped, so
// are the controls (\n \r \t \b \f by name, the others and DEL as \u00XX).
// NOTE: texts are bytes, not always UTF-8 (a save file's name). Every byte of a piece that the
// game's decoder reads as U+FFFD (engine/core/Utf8.h) is written as the lone surrogate \udcXX
// (as Python's "surrogateescape" does), so the line stays valid JSON and pellora-save's reader
// can turn it back into that byte. \u00XX would be ambiguous with a real U+00XX character.
inline void appendJsonString(std::string& out, const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const engine::utf8::Decoded d = engine::utf8::decode(s, i);
        if (!d.valid) {
            for (size_t k = 0; k < d.length; ++k) {
                const unsigned char b = static_cast<unsigned char>(s[i + k]);
                out += "\\udc";
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            i += d.length;
            continue;
        }
        if (d.length > 1) {
            out.append(s, i, d.length);
            i += d.length;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

inline std::string jsonString(const std::string& s)
{
    std::string out;
    appendJsonString(out, s);
    return out;
}
