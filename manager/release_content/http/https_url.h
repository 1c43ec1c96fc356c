#pragma once
// The parts of an https URL that a connection needs, read strictly: the
// scheme "https://", a host name (letters, digits, "-" and "."; no user
// part, no IP literal in brackets), an optional port 1..65535 and a path
// that begins with "/".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::content {

struct HttpsUrl {
    std::string host;
    uint16_t port = 443;
    std::string path;  // with the query
};

std::optional<HttpsUrl> parse_https_url(std::string_view url);

}  // namespace qz::content
