// Who a limit counts: a client's address as the limits see it.
#include "server/ClientAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace server {

// Reduces socket addresses to the strings that limits count by. The text overload parses its input
// and hands the binary form to this one, so different spellings of one address share a key, while
// addressText keeps the address whole. A null pointer or another address family gives an empty
// key.
std::string limitKeyOf(const sockaddr* address) {
  if (!address) return std::string();
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
  }
  if (address->sa_family != AF_INET6) return std::string();
  const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&ip)) {
    in_addr v4{};
    std::memcpy(&v4, ip.s6_addr + 12, 4);
    inet_ntop(AF_INET, &v4, text, sizeof text);
    return text;
  }
  // The low eight bytes stay zero, so hosts of one /64 get the same key: 2001:db8:1:2:3:4:5:6
  // becomes "2001:db8:1:2::/64".
  in6_addr prefix{};
  std::memcpy(prefix.s6_addr, ip.s6_addr, 8);
  inet_ntop(AF_INET6, &prefix, text, sizeof text);
  return std::string(text) + "/64";
}

std::string limitKeyOf(const std::string& address) {
  sockaddr_in v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
    // inet_pton fills in only the address; the other overload chooses its branch by the family.
    v4.sin_family = AF_INET;
    return limitKeyOf(reinterpret_cast<const sockaddr*>(&v4));
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return limitKeyOf(reinterpret_cast<const sockaddr*>(&v6));
  }
  return address;
}

std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "-";
  if (!address) return text;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

} // namespace server
