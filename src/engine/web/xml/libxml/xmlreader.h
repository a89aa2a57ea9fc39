// A pull reader over a document, node by node in document order, as libxml2's text reader
// reports them: element starts (1), text (3), CDATA (4), comments (8), whitespace-only text (14)
// and element ends (15), with no end for an empty-element tag.
#pragma once

#include "libxml/parser.h"

struct xmlTextReader;
typedef xmlTextReader* xmlTextReaderPtr;

xmlTextReaderPtr xmlReaderForDoc(const xmlChar* text, const char* url, const char* encoding, int options);
// 1 a node was read, 0 the end, -1 the document is not well-formed (reported after the nodes
// before the fault).
int xmlTextReaderRead(xmlTextReaderPtr reader);
int xmlTextReaderNodeType(xmlTextReaderPtr reader);
// Copies to free with xmlFree; null when the node has none.
xmlChar* xmlTextReaderName(xmlTextReaderPtr reader);
xmlChar* xmlTextReaderValue(xmlTextReaderPtr reader);
void xmlTextReaderSetStructuredErrorHandler(xmlTextReaderPtr reader, xmlStructuredErrorFunc handler, void* arg);
void xmlFreeTextReader(xmlTextReaderPtr reader);
