// MD5: the browser build's digest, the RFC 1321 code compiled to WebAssembly.
#include "ranking/MD5.h"

void MD5::md5(std::string text, std::string& hex) { md5Rfc1321(text, hex); }
