// Error reporting hooks of the browser build's XML reader: it reports nothing, but keeps the
// handlers it is given, so that code written for libxml2's hooks compiles and behaves the same.
#pragma once

struct xmlError;
typedef xmlError* xmlErrorPtr;
typedef void (*xmlGenericErrorFunc)(void* ctx, const char* msg, ...);
typedef void (*xmlStructuredErrorFunc)(void* userData, xmlErrorPtr error);

extern xmlGenericErrorFunc xmlGenericError;
extern void* xmlGenericErrorContext;
extern xmlStructuredErrorFunc xmlStructuredError;
extern void* xmlStructuredErrorContext;

void xmlSetGenericErrorFunc(void* ctx, xmlGenericErrorFunc handler);
void xmlSetStructuredErrorFunc(void* ctx, xmlStructuredErrorFunc handler);
