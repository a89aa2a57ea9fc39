// Who a limit counts: a client's address as the limits see it.
#pragma once

#include <string>
#include <sys/socket.h>

namespace server {

// The key of a client's limits: an IPv4 address whole (an IPv4-mapped IPv6 address as its
// IPv4 form), an IPv6 address by its /64 ("2001:db8:1:2::/64"): one IPv6 subscriber is
// usually given a whole /64, so counting single IPv6 addresses would give one attacker 2^64
// allowances. Empty for anything else.
std::string limitKeyOf(const sockaddr* address);
// The same for an address in text form; the text itself when it is not an address.
std::string limitKeyOf(const std::string& address);

// The address in text form ("-" when unknown).
std::string addressText(const sockaddr* address);

} // namespace server
