// Parsing a document held in memory with the browser build's XML reader (MiniXml.cpp).
#pragma once

#include "libxml/tree.h"
#include "libxml/xmlerror.h"

// Accepted for compatibility; the reader never touches the network, never loads a DTD, never
// expands an entity other than the five predefined ones and character references, and never
// prints.
enum xmlParserOption {
    XML_PARSE_RECOVER = 1 << 0,
    XML_PARSE_NOENT = 1 << 1,
    XML_PARSE_NOERROR = 1 << 5,
    XML_PARSE_NOWARNING = 1 << 6,
    XML_PARSE_NONET = 1 << 11,
};

// Null when the bytes are not one well-formed UTF-8 document.
xmlDoc* xmlReadMemory(const char* buffer, int size, const char* url, const char* encoding, int options);
void xmlCleanupParser();
