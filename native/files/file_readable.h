#pragma once
// Whether a file can be opened for reading right now. A file that another
// process still holds open for writing (a copy in progress) is not readable:
// the open shares reading and deleting only.
namespace qz {

bool file_readable(const wchar_t* path) noexcept;

}  // namespace qz
