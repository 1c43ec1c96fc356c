#pragma once
// One camera's file-input settings and their fixed rules; the JSON form used
// by the settings file, snapshots and "saveConfig".
#include "controlhost/json/json_document.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qz::control {

inline constexpr size_t kMaxPathUnits = 32767;
inline constexpr char kInvalidConfigText[] = "素材设置无效。";

// One file looped; a folder in natural order, looped and watched; one
// random file of a folder per start. The JSON forms carry the number; a
// mode read from them may be out of range until validate_config refuses it.
enum class PlaybackMode : uint32_t { File = 0, Folder = 1, RandomFile = 2 };

struct Config {
    std::u16string path;
    PlaybackMode mode = PlaybackMode::File;
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t fps = 30;
    uint32_t imageSeconds = 5;
    int32_t rotation = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;

    bool operator==(const Config&) const = default;
};

// The nine-key object, keys in byte order.
Json config_to_json(const Config& config);

// Reads the exact nine-key object (each key once, no other) or the
// nine-element array in field order. Integers only: mode and imageSeconds
// in u32 range, the others in i32 range. `repeatedKey` tells whether the
// parser saw a key of this object twice.
std::optional<Config> config_from_json(const Json& value, bool repeatedKey);

// Sizes 1920x1080, 1080x1920, 3840x2160, 2160x3840; fps 30 or 60; picture
// seconds 1..3600; rotation 0/90/180/270; offsets within +-4096; the path at
// most 32767 UTF-16 units (its form and existence are checked elsewhere).
bool validate_config(const Config& config);

}  // namespace qz::control
