/*
 * Opens the log once, appends a stamped line per call and checks the size after each, so the line
 * that reaches the limit still lands in the full file.
 */
#include "controlhost/media/worker_log.h"

namespace qz::control {

std::u16string WorkerLog::file_name(uint32_t slot, bool old) {
    const std::string n = std::to_string(slot + 1);
    return u"file-input-" + std::u16string(n.begin(), n.end()) + (old ? u".old.log" : u".log");
}

WorkerLog::WorkerLog(FileSystem& files, Clock& clock, const std::u16string& logFolder, uint32_t slot)
    : files_(files),
      clock_(clock),
      path_(logFolder + u"\\" + file_name(slot, false)),
      oldPath_(logFolder + u"\\" + file_name(slot, true)) {
    if (files_.create_folders(logFolder)) open();
}

void WorkerLog::open() {
    file_ = files_.open_append(path_);
    if (file_ && file_->size() >= kMaxLogBytes) {
        // The handle is dropped before the file is renamed under it. If the rename fails, the full
        // file is reopened and the next line tries again.
        file_.reset();
        files_.replace_file(path_, oldPath_);
        file_ = files_.open_append(path_);
    }
}

void WorkerLog::line(std::string_view text) {
    if (!file_) return;
    const uint64_t ms = clock_.wall_ns() / 1'000'000;
    std::string bytes = std::to_string(ms);
    bytes += ' ';
    bytes += text;
    bytes += '\n';
    file_->append(bytes);
    if (file_->size() >= kMaxLogBytes) open();
}

}  // namespace qz::control
