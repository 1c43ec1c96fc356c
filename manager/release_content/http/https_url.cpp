/*
 * Cuts an https URL into host, port and path by narrowing a view over the input: scheme first,
 * then the first "/" ends the authority, then the first ":" ends the host. Any breach gives
 * nullopt, not a partial result. Nothing is decoded or normalised, so letter case and percent
 * escapes come back as written.
 */
#include "manager/release_content/http/https_url.h"

namespace qz::content {

namespace {

bool host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::optional<HttpsUrl> parse_https_url(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    url.remove_prefix(kScheme.size());
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = url.substr(0, slash);
    HttpsUrl parts;
    parts.path = std::string(url.substr(slash));
    for (const char c : parts.path)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '#')
            return std::nullopt;
    if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        // Five digits reach at most 99999, so the sum below cannot overflow; "00443" still reads
        // as 443.
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        uint32_t port = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) return std::nullopt;
        parts.port = static_cast<uint16_t>(port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || authority.size() > 253) return std::nullopt;
    for (const char c : authority)
        if (!host_character(c)) return std::nullopt;
    parts.host = std::string(authority);
    return parts;
}

}  // namespace qz::content
