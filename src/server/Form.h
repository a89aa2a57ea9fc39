// Reading the URL-encoded form bodies that the game posts to the ranking server.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace server {

// Key -> value of one form body. Keys appear at most once.
using Form = std::map<std::string, std::string>;

// Decodes "a=1&b=x%20y" (with "+" as a space, as in any HTML form). Returns nothing for a body
// that is not a well-formed form: a bad percent escape, a key given twice or an empty key.
// A pair without "=" counts as a key with an empty value; empty pairs ("a=1&&b=2") are skipped.
std::optional<Form> parseForm(const std::string& body);

// The value of `key`, or an empty string when the form lacks it.
const std::string& formValue(const Form& form, const std::string& key);

} // namespace server
