// MD5: the RFC 1321 digest that the score signature is made of.
#pragma once

#include <string>

class MD5 {
public:
    // One pass over the bytes of `text`; `hex` = the 16 digest bytes as 32 lower-case hex digits.
    static void md5(std::string text, std::string& hex);
};
