/*
 * Turns a raw header block into name and value pairs, then answers for one name at a time. Parsing
 * keeps duplicates and refuses no character; it only narrows, splits and trims. Judgement falls to
 * the lookup, so code that walks the list directly sees values that have passed no check.
 */
#include "manager/release_content/http/http_headers.h"

namespace qz::content {

namespace {

// ASCII letters only, independent of the C locale; octets from 0x80 up compare as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

ContentError content_error_of(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::Timeout: return ContentError::Timeout;
        case HttpFailure::Network: return ContentError::Network;
        case HttpFailure::Unavailable: return ContentError::Unavailable;
    }
    return ContentError::Network;
}

HttpHeaders parse_raw_headers(std::u16string_view raw) {
    std::string octets;
    octets.reserve(raw.size());
    // A bare cast would keep just the low octet, so U+0141 would turn into a plausible 'A' (0x41).
    for (const char16_t unit : raw) octets.push_back(unit <= 0xFF ? static_cast<char>(unit) : '\x7F');

    HttpHeaders headers;
    // With no CRLF at all the loop never runs and the list is empty.
    size_t at = octets.find("\r\n");  // past the status line
    while (at != std::string::npos) {
        const size_t start = at + 2;
        at = octets.find("\r\n", start);
        const std::string_view line(octets.data() + start, (at == std::string::npos ? octets.size() : at) - start);
        const size_t colon = line.find(':');
        // `at` has already moved to the next CRLF, so skipping a line cannot stall the loop.
        if (line.empty() || colon == std::string_view::npos) continue;
        headers.push_back(
            {std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
    }
    return headers;
}

ContentResult<std::optional<std::string>> single_header_value(const HttpHeaders& headers, std::string_view name) {
    const HttpHeader* found = nullptr;
    for (const HttpHeader& h : headers) {
        if (!same_name(h.name, name)) continue;
        // Refused even when both values are equal.
        if (found) return ContentError::Invalid;
        found = &h;
    }
    // Absent gives an empty optional, while a header sent without a value gives an engaged "".
    if (!found) return std::optional<std::string>();
    for (const char c : found->value) {
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u > 0x7E)) return ContentError::Invalid;
    }
    return std::optional<std::string>(found->value);
}

}  // namespace qz::content
