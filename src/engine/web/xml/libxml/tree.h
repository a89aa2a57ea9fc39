// The document tree of the browser build's XML reader (MiniXml.cpp): the part of libxml2's
// interface that the property-list reader uses, so that one reading rule serves both builds.
#pragma once

#include <cstdlib>

typedef unsigned char xmlChar;

enum xmlElementType { XML_ELEMENT_NODE = 1, XML_TEXT_NODE = 3, XML_CDATA_SECTION_NODE = 4, XML_COMMENT_NODE = 8 };

struct xmlNode {
    xmlElementType type = XML_TEXT_NODE;
    const xmlChar* name = nullptr;  // elements: the tag; text: "text"
    xmlNode* children = nullptr;
    xmlNode* next = nullptr;
    xmlNode* parent = nullptr;
    xmlChar* content = nullptr;     // text, CDATA and comments, entities replaced
    bool selfClosed = false;        // <a/>: the reader reports no end of it
};
typedef xmlNode* xmlNodePtr;

struct xmlDoc;
typedef xmlDoc* xmlDocPtr;

xmlNode* xmlDocGetRootElement(xmlDoc* doc);
// The text of a node and all its descendants; free with xmlFree.
xmlChar* xmlNodeGetContent(const xmlNode* node);
void xmlFreeDoc(xmlDoc* doc);
void xmlFree(void* p);
int xmlStrcmp(const xmlChar* a, const xmlChar* b);
