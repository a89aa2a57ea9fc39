// MD5: the RFC 1321 digest that the score signature is made of.
#pragma once

#include <string>

class MD5 {
public:
    // One pass over the bytes of `text`; `hex` = the 16 digest bytes as 32 lower-case hex digits.
    // OpenSSL's digest natively (native/MD5.cpp), our own RFC 1321 code in the browser (web/MD5.cpp).
    static void md5(std::string text, std::string& hex);
    // The RFC 1321 algorithm written out (MD5Rfc1321.cpp), in every build; the tests hold it to
    // OpenSSL's.
    static void md5Rfc1321(const std::string& text, std::string& hex);
};
