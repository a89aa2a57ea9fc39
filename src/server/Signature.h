// The score signature ("point") with which the game vouches for a submitted score.
#pragma once

#include <string>

namespace server {

// The characters of `uuid` at positions 3 and 4 (fewer when it is shorter), then the lower-case
// hex MD5 of the decimal text of score + addend directly followed by `password`, without the
// digest's first two digits. 32 characters when the uuid has at least 5.
std::string scoreSignature(long score, const std::string& uuid, const std::string& password,
                           long addend);

// Compares `point` with the expected signature in time independent of where they differ.
bool checkSignature(const std::string& point, long score, const std::string& uuid,
                    const std::string& password, long addend);

} // namespace server
