// Form decoding, name and uuid checks, XML escaping and the score signature of the server.
#include <gtest/gtest.h>

#include "server/Form.h"
#include "server/Signature.h"
#include "server/Text.h"

using namespace server;

TEST(ServerForm, DecodesWhatTheGameSends) {
  auto form = parseForm("kvs=Pellora&uuid=a%26b%3Dc&name=%E8%9A%8A+x&reverse=1&flag");
  ASSERT_TRUE(form);
  EXPECT_EQ(formValue(*form, "kvs"), "Pellora");
  EXPECT_EQ(formValue(*form, "uuid"), "a&b=c");
  EXPECT_EQ(formValue(*form, "name"), "\xE8\x9A\x8A x");
  EXPECT_EQ(formValue(*form, "flag"), "");
  EXPECT_EQ(formValue(*form, "missing"), "");
  EXPECT_TRUE(parseForm("")->empty());
}

TEST(ServerForm, RefusesMalformedBodies) {
  for (const char* body : {"a=%", "a=%4", "a=%zz", "a=1&a=2", "=1", "%41=1&A=2"}) {
    EXPECT_FALSE(parseForm(body)) << body;
  }
}

TEST(ServerText, NamesAreOneToEightCharactersOfCleanUtf8) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"tester", true},
      {"a", true},
      {"12345678", true},
      {"\xE8\x9A\x8A\xE3\x82\x92\xE5\x8F\xA9\xE3\x81\x8F\xE3\x81\x9E\xE3\x81\x86\xE3\x81\x8A\xE3\x81\x8A", true}, // 8 kana/kanji
      {"<&>\"'", true},
      {"';--", true},
      {" a ", true},
      {"\xF0\x9F\x98\x80", true},      // one 4-byte character
      {"", false},
      {"123456789", false},
      {"   ", false},                   // only spaces: the game's reader would skip the text
      {"a\tb", false},
      {"a\nb", false},
      {"a\x7F", false},
      {"\xC2\x85", false},              // a C1 control
      {"\xEF\xBF\xBF", false},          // U+FFFF is no XML character
      {"\x80", false},                  // lone continuation byte
      {"\xC0\xAF", false},              // overlong "/"
      {"\xED\xA0\x80", false},          // surrogate
      {"\xE8\x9A", false},              // truncated
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidName(c.name), c.valid) << c.name;
  EXPECT_FALSE(isValidName(std::string("a\0b", 3)));
}

TEST(ServerText, UuidsArePrintableAsciiUpTo128Bytes) {
  EXPECT_TRUE(isValidUuid("0f8e1c2a-5b6d-4e3f-9a1b-2c3d4e5f6a7b"));
  EXPECT_TRUE(isValidUuid(std::string(128, 'x')));
  EXPECT_FALSE(isValidUuid(std::string(129, 'x')));
  EXPECT_FALSE(isValidUuid(""));
  EXPECT_FALSE(isValidUuid("a b"));
  EXPECT_FALSE(isValidUuid("\xE8\x9A\x8A"));
}

TEST(ServerText, XmlEscapeCoversAllMetacharacters) {
  EXPECT_EQ(xmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(xmlEscape("\xE8\x9A\x8A"), "\xE8\x9A\x8A");
}

TEST(ServerSignature, FollowsTheGamesFormula) {
  // md5("1311pw") = 965cf85c5953e7048b7cbc7e9eaa6a0e; uuid characters 3 and 4 are "de".
  EXPECT_EQ(scoreSignature(1234, "abcdefgh", "pw", 77), "de5cf85c5953e7048b7cbc7e9eaa6a0e");
  // md5("0secret") = cfa80b61af6b8babe99c1656785a20ed; shorter uuids give fewer characters.
  EXPECT_EQ(scoreSignature(0, "abc", "secret", 0), "a80b61af6b8babe99c1656785a20ed");
  EXPECT_EQ(scoreSignature(0, "abcd", "secret", 0), "da80b61af6b8babe99c1656785a20ed");
  // md5("-5pw"): a negative addend is written with its sign.
  EXPECT_EQ(scoreSignature(5, "abcdefgh", "pw", -10), "de0c85c1bfc9caa30c0262f032c02cc3");

  EXPECT_TRUE(checkSignature("de5cf85c5953e7048b7cbc7e9eaa6a0e", 1234, "abcdefgh", "pw", 77));
  EXPECT_FALSE(checkSignature("de5cf85c5953e7048b7cbc7e9eaa6a0f", 1234, "abcdefgh", "pw", 77));
  EXPECT_FALSE(checkSignature("de5cf85c5953e7048b7cbc7e9eaa6a0e", 1235, "abcdefgh", "pw", 77));
  EXPECT_FALSE(checkSignature("de5cf85c5953e7048b7cbc7e9eaa6a0e", 1234, "abcdefgh", "pw", 78));
  EXPECT_FALSE(checkSignature("", 1234, "abcdefgh", "pw", 77));
}
