#include "controlhost/config/config.h"

#include "controlhost/json/request_fields.h"
#include "controlhost/json/utf_text.h"

#include <array>
#include <limits>
#include <string_view>

namespace qz::control {

namespace {

// An integer within T's range (T is a 32-bit type).
template <class T>
std::optional<T> integer_field(const Json& v) {
    // The limits come from T, so -1 is refused for uint32_t but accepted for int32_t. After this
    // check the narrowing cast cannot change the value.
    const auto value = integer_in_range(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
}

// Field order of the array form.
constexpr std::array<std::string_view, 9> kFieldOrder = {"path",         "mode",     "width",   "height", "fps",
                                                         "imageSeconds", "rotation", "offsetX", "offsetY"};

std::optional<Config> config_from_fields(const std::array<const Json*, 9>& f) {
    if (!f[0]->is_string()) return std::nullopt;
    const auto mode = integer_field<uint32_t>(*f[1]);
    const auto width = integer_field<int32_t>(*f[2]);
    const auto height = integer_field<int32_t>(*f[3]);
    const auto fps = integer_field<int32_t>(*f[4]);
    const auto seconds = integer_field<uint32_t>(*f[5]);
    const auto rotation = integer_field<int32_t>(*f[6]);
    const auto x = integer_field<int32_t>(*f[7]);
    const auto y = integer_field<int32_t>(*f[8]);
    if (!mode || !width || !height || !fps || !seconds || !rotation || !x || !y) return std::nullopt;
    return Config{to_utf16(f[0]->get_ref<const Json::string_t&>()),
                  static_cast<PlaybackMode>(*mode),
                  *width,
                  *height,
                  *fps,
                  *seconds,
                  *rotation,
                  *x,
                  *y};
}

}  // namespace

Json config_to_json(const Config& c) {
    return Json{{"fps", c.fps},
                {"height", c.height},
                {"imageSeconds", c.imageSeconds},
                {"mode", static_cast<uint32_t>(c.mode)},
                {"offsetX", c.offsetX},
                {"offsetY", c.offsetY},
                {"path", to_utf8(c.path)},
                {"rotation", c.rotation},
                {"width", c.width}};
}

std::optional<Config> config_from_json(const Json& value, bool repeatedKey) {
    std::array<const Json*, 9> fields{};
    if (value.is_array()) {
        if (value.size() != fields.size()) return std::nullopt;
        for (size_t k = 0; k < fields.size(); ++k) fields[k] = &value[k];
    } else if (value.is_object()) {
        // The parsed object counts a repeated key once, so the size alone would let a doubled
        // "fps" through. With exactly nine entries and all nine names found below, no foreign key
        // can be present.
        if (repeatedKey || value.size() != fields.size()) return std::nullopt;
        for (size_t k = 0; k < fields.size(); ++k) {
            const auto it = value.find(kFieldOrder[k]);
            if (it == value.end()) return std::nullopt;
            fields[k] = &*it;
        }
    } else {
        return std::nullopt;
    }
    return config_from_fields(fields);
}

bool validate_config(const Config& c) {
    const bool size_ok = (c.width == 1920 && c.height == 1080) || (c.width == 1080 && c.height == 1920) ||
                         (c.width == 3840 && c.height == 2160) || (c.width == 2160 && c.height == 3840);
    return size_ok && c.mode <= PlaybackMode::RandomFile && (c.fps == 30 || c.fps == 60) && c.imageSeconds >= 1 &&
           c.imageSeconds <= 3600 && (c.rotation == 0 || c.rotation == 90 || c.rotation == 180 || c.rotation == 270) &&
           c.offsetX >= -4096 && c.offsetX <= 4096 && c.offsetY >= -4096 && c.offsetY <= 4096 &&
           c.path.size() <= kMaxPathUnits;
}

}  // namespace qz::control
