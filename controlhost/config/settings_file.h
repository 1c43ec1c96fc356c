#pragma once
// "file-inputs.json": the four cameras' Config records in the folder
// %LOCALAPPDATA%\QZLAB/QZVCAM. Loading never fails the caller: its outcome
// is an error text and whether saving is refused for the process (a file
// that cannot be read, is damaged, or comes from a newer version). A record
// that cannot be read is kept as it was on disk and written back in its
// place until its camera gets settings of its own. Saving replaces the file
// atomically through a temporary file beside it.
#include "controlhost/config/config.h"
#include "controlhost/platform/file_system.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qz::control {

inline constexpr char kConfigReadFailedText[] = "媒体配置读取失败，请保留原文件并检查访问权限。";
inline constexpr char kConfigDamagedText[] = "媒体配置损坏，未覆盖原文件。";
inline constexpr char kConfigPartlyInvalidText[] = "部分媒体配置无效，请检查后保存。";
inline constexpr char kConfigNewerText[] = "媒体配置来自较新版本，未覆盖原文件。";
inline constexpr char kConfigSaveFailedText[] = "配置未能保存，请检查用户目录权限并重试。当前更改只保留在内存中。";

// One limit for reading and writing, so that a saved file always loads.
inline constexpr size_t kMaxSettingsFileBytes = 65536;

using SlotConfigs = std::array<Config, 4>;
// Per slot, the source text of a record that could not be read as a Config,
// kept to be written back as it was.
using KeptRecords = std::array<std::optional<std::string>, 4>;

// The version this control host writes; a file of a later one is not
// overwritten.
inline constexpr int64_t kSettingsVersion = 1;

struct SettingsLocation {
    std::u16string folder;  // ...\QZLAB/QZVCAM
    std::u16string file;    // ...\QZLAB/QZVCAM\file-inputs.json
    std::u16string logs;    // ...\QZLAB/QZVCAM\logs
};

// From the value of LOCALAPPDATA; nullopt when it is unset, empty or not an
// absolute path (the settings cannot be located then).
std::optional<SettingsLocation> locate_settings(const std::optional<std::u16string>& localAppData);

struct LoadedSettings {
    SlotConfigs configs;      // defaults where a record could not be read
    KeptRecords kept;         // those records as they were in the file
    std::string error;        // empty, or the text of the first problem
    bool loadFailed = false;  // unreadable, damaged or newer: saving is refused
};

LoadedSettings load_settings(FileSystem& files, const std::u16string& file);

// The file's content: two-space indentation, keys in byte order, no final
// newline; a kept record stands in its slot's place as it was written.
std::string settings_document(const SlotConfigs& configs, const KeptRecords& kept = {});

// nullopt when written; otherwise the save-failure text (the old file is
// untouched and no temporary file is left behind).
std::optional<std::string> write_settings(FileSystem& files, const SettingsLocation& where, const SlotConfigs& configs,
                                          const KeptRecords& kept, uint32_t pid, uint64_t wallNs);

}  // namespace qz::control
