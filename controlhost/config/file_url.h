#pragma once
// "file:" URLs to Windows paths, by the standard rules: a host gives a UNC
// prefix (\\host\), path segments are percent-decoded and joined by "\", and
// a first segment of a drive letter with ":" (or "|", or "%3A" in either
// case) gives the drive. Pure code.
#include <optional>
#include <string>
#include <string_view>

namespace qz::control {

// The text begins with "file:" in any ASCII letter case.
bool has_file_scheme(std::u16string_view text);

// nullopt when the text is not a file URL that converts to a local path
// (no drive letter and no host, bytes that do not decode to UTF-8, a bad
// host).
std::optional<std::u16string> file_url_to_path(std::u16string_view url);

}  // namespace qz::control
