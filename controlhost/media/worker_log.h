#pragma once
// The per-camera playback log "file-input-<n>.log" in the log folder: one
// line per event, "<Unix ms> <text>\n" in UTF-8. Kept below kMaxLogBytes:
// a full log becomes "file-input-<n>.old.log" (replacing the one before)
// and a new one begins. Losing the log never stops playback.
#include "controlhost/platform/clock.h"
#include "controlhost/platform/file_system.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qz::control {

class WorkerLog {
public:
    static constexpr uint64_t kMaxLogBytes = 1 << 20;

    // Opens (creating the folder and file when missing) the log of `slot`.
    WorkerLog(FileSystem& files, Clock& clock, const std::u16string& logFolder, uint32_t slot);

    void line(std::string_view text);

    static std::u16string file_name(uint32_t slot, bool old);

private:
    void open();

    FileSystem& files_;
    Clock& clock_;
    std::u16string path_;
    std::u16string oldPath_;
    std::unique_ptr<FileSystem::AppendFile> file_;
};

}  // namespace qz::control
