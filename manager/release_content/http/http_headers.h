#pragma once
// Reading response headers as hostile input: the raw header block split
// into lines as received, and the one-value rule that every header the
// release-content rules read goes through.
#include "manager/release_content/http/http_response.h"

#include <optional>
#include <string>
#include <string_view>

namespace qz::content {

// A raw header block ("HTTP/1.1 200 OK\r\nName: value\r\n...\r\n\r\n", as
// WinHTTP hands it out, each octet widened to one unit): the header lines
// after the status line, values without surrounding blanks. A unit above
// 0xFF becomes 0x7F, which the one-value rule refuses; a line without ":"
// is skipped.
HttpHeaders parse_raw_headers(std::u16string_view raw);

// `single_header_value`: none when `name` (any case) is absent, its one
// value otherwise. A second value under the same name, or a character
// other than tab and 0x20..0x7E, gives CONTENT_INVALID.
ContentResult<std::optional<std::string>> single_header_value(const HttpHeaders& headers, std::string_view name);

}  // namespace qz::content
