// Reading the URL-encoded form bodies that the game posts to the ranking server.
#include "server/Form.h"

namespace server {
namespace {

// Splits a form body at '&' and each pair at its first '=', and only then decodes the two halves,
// so an escaped %26 or %3D is data and not a separator. parseForm passes percentDecode index
// ranges of the body, and one bad pair refuses the whole form.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percentDecode(const std::string& in, std::size_t begin, std::size_t end, std::string& out) {
  out.clear();
  for (std::size_t i = begin; i < end; ++i) {
    char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie before `end`: in "a=%4&b=1" the escape may not take the '&' as its
      // second digit.
      if (i + 2 >= end) return false;
      int hi = hexDigit(in[i + 1]);
      int lo = hexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

} // namespace

std::optional<Form> parseForm(const std::string& body) {
  Form form;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    if (amp == std::string::npos) amp = body.size();
    if (amp > pos) {
      std::size_t eq = body.find('=', pos);
      // An '=' beyond this pair's '&' belongs to a later pair: in "a&b=2", "a" is a key without a
      // value.
      std::size_t keyEnd = (eq == std::string::npos || eq > amp) ? amp : eq;
      std::string key;
      std::string value;
      if (!percentDecode(body, pos, keyEnd, key) || key.empty()) return std::nullopt;
      if (keyEnd < amp && !percentDecode(body, keyEnd + 1, amp, value)) return std::nullopt;
      if (!form.emplace(std::move(key), std::move(value)).second) return std::nullopt;
    }
    pos = amp + 1;
  }
  return form;
}

const std::string& formValue(const Form& form, const std::string& key) {
  // Static, since a reference to it is returned.
  static const std::string empty;
  auto it = form.find(key);
  return it == form.end() ? empty : it->second;
}

} // namespace server
