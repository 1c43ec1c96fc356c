/*
 * Gives code written against FileSystem its Windows back end, with every path passed as UTF-16.
 */
#pragma once
// FileSystem on Win32 (wide-character calls; "/" and "\" both separate).
#include "controlhost/platform/file_system.h"

namespace qz::control {

// Declares no data members, so nothing is remembered from one call to the next.
class WinFileSystem final : public FileSystem {
public:
    Entry stat(const std::u16string& path) override;
    bool can_list(const std::u16string& folder) override;
    Contents read_file(const std::u16string& path, size_t maxBytes) override;
    bool create_folders(const std::u16string& folder) override;
    WriteOutcome write_new_file(const std::u16string& path, std::string_view bytes) override;
    bool replace_file(const std::u16string& source, const std::u16string& target) override;
    void delete_file(const std::u16string& path) override;
    Listing list_folder(const std::u16string& folder) override;
    // The caller owns the returned object, and with it the life of the append; this class keeps no
    // reference through any member of its own.
    std::unique_ptr<AppendFile> open_append(const std::u16string& path) override;
};

}  // namespace qz::control
