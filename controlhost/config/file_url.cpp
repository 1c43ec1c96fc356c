#include "controlhost/config/file_url.h"

#include "controlhost/json/utf_text.h"

#include <vector>

namespace qz::control {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// -1 marks a character that is not a hex digit; percent_decode relies on the sign to tell it from
// the values 0 to 15.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each "%" with two hex digits becomes one byte: "%E5" gives 14 * 16 + 5 = 229. A "%" without them
// is copied unchanged, so "100%" stays as it is. The result is raw bytes and may not be valid
// UTF-8.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] == '%' && k + 2 < s.size()) {
            const int hi = hex_value(s[k + 1]), lo = hex_value(s[k + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                k += 2;
                continue;
            }
        }
        out.push_back(s[k]);
    }
    return out;
}

// Strict UTF-8 check: the decoded bytes must form a Unicode text.
bool valid_utf8(std::string_view s) { return to_utf8(to_utf16(s)) == s; }

// Folds only A to Z, so bytes of multi-byte characters have to match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "C:" or "C|": a drive letter as URL parsers see one.
bool is_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Compares the raw segment, since decoding happens later; "%2E" therefore counts as a dot here.
bool is_single_dot(std::string_view s) { return s == "." || ascii_iequal(s, "%2e"); }

bool is_double_dot(std::string_view s) {
    return s == ".." || ascii_iequal(s, ".%2e") || ascii_iequal(s, "%2e.") || ascii_iequal(s, "%2e%2e");
}

// A host as a file URL may carry one: ASCII only, none of the forbidden
// host code points; lower-cased. "localhost" means no host.
std::optional<std::string> parse_host(std::string_view raw) {
    // Decoding comes before the character checks, so a forbidden character written as an escape,
    // such as "%2F", is refused too.
    std::string host = percent_decode(raw);
    for (char& c : host) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) return std::nullopt;
        if (std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) return std::nullopt;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Runs after lower-casing, so "LOCALHOST" matches as well. An empty host makes
    // file_url_to_path demand a drive letter.
    if (host == "localhost") host.clear();
    return host;
}

}  // namespace

bool has_file_scheme(std::u16string_view text) {
    constexpr std::u16string_view scheme = u"file:";
    if (text.size() < scheme.size()) return false;
    // Compares unit by unit without building a string; "fileX:" fails at the fifth unit, where ":"
    // is expected.
    for (size_t k = 0; k < scheme.size(); ++k) {
        char16_t c = text[k];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != scheme[k]) return false;
    }
    return true;
}

std::optional<std::u16string> file_url_to_path(std::u16string_view url16) {
    // URL parsers drop tabs and line breaks anywhere and C0 controls and
    // blanks at both ends.
    std::string url;
    for (const char c : to_utf8(url16))
        if (c != '\t' && c != '\n' && c != '\r') url.push_back(c);
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.erase(url.begin());
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.pop_back();
    // The scheme is tested again on the cleaned text, which can differ from what has_file_scheme
    // saw: a line break inside "file:" has been dropped by now.
    if (url.size() < 5 || !ascii_iequal(std::string_view(url).substr(0, 5), "file:")) return std::nullopt;
    std::string_view rest = std::string_view(url).substr(5);
    // Query and fragment are not part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));

    const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
    std::string host;
    if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
        rest.remove_prefix(2);
        size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end])) ++end;
        const std::string_view raw = rest.substr(0, end);
        if (is_drive_letter(raw)) {
            // "file://C:/x": the drive letter belongs to the path.
        } else {
            const auto parsed = parse_host(raw);
            if (!parsed) return std::nullopt;
            host = *parsed;
            rest.remove_prefix(end);
        }
    }

    std::vector<std::string> segments;
    size_t start = 0;
    // One leading slash is only a separator. Without this step the first segment would be empty
    // and the drive test below would fail.
    if (!rest.empty() && is_slash(rest[0])) start = 1;
    // The bound includes rest.size(), so text ending in a slash yields a final empty segment and
    // the path keeps its trailing separator.
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !is_slash(rest[end])) ++end;
        const std::string_view seg = rest.substr(start, end - start);
        const bool last = end >= rest.size();
        // For "C:/a/../b" the ".." removes "a" and leaves "C:", "b". A dot segment in last place
        // adds an empty segment, so "C:/a/b/.." becomes "C:\a\" with its separator.
        if (is_double_dot(seg)) {
            // Never above a drive letter.
            if (!segments.empty() && !(segments.size() == 1 && host.empty() && is_drive_letter(segments[0])))
                segments.pop_back();
            if (last) segments.emplace_back();
        } else if (is_single_dot(seg)) {
            if (last) segments.emplace_back();
        } else {
            segments.emplace_back(seg);
        }
        start = end + 1;
    }

    std::string path;
    size_t first = 0;
    if (!host.empty()) {
        path = "\\\\" + host;
    } else {
        if (segments.empty()) return std::nullopt;
        const std::string& drive = segments[0];
        if (is_drive_letter(drive)) {
            // Both "C|" and "C%3A" are written back as "C:", keeping the letter's case.
            path = std::string(1, drive[0]) + ":";
        } else if (drive.size() == 4 && is_ascii_alpha(drive[0]) && drive[1] == '%' && drive[2] == '3' &&
                   (drive[3] == 'a' || drive[3] == 'A')) {
            path = std::string(1, drive[0]) + ":";
        } else {
            return std::nullopt;
        }
        first = 1;
    }
    // With a drive, segment 0 is already in the path and is skipped; with a host, every segment is
    // appended. One segment that is not UTF-8, such as "%E5.png", refuses the whole URL.
    for (size_t k = first; k < segments.size(); ++k) {
        const std::string decoded = percent_decode(segments[k]);
        if (!valid_utf8(decoded)) return std::nullopt;
        path += "\\" + decoded;
    }
    return to_utf16(path);
}

}  // namespace qz::control
