/*
 * Gathers in one pass what the settings dialog offers. Video sources and scenes are read from OBS
 * into two lists, which are then merged with a locale-aware comparison; the cameras come from one
 * snapshot of the instance settings, and the formats from the text lookup. OBS names and ids are
 * copied into strings, so the result holds no source references.
 */
#include "obs-plugin/ui/output_choices.h"

#include "channel/settings/instance_settings.h"
#include "channel/win32/utf8.h"
#include "obs-plugin/obs_api/obs_api.h"

namespace {

std::string text_or_empty(const char* text) { return text ? text : ""; }

// Enumeration callback; `list` is the vector that read_output_choices passes in. It returns true
// even for a source it skips, because false would end the enumeration early.
bool add_source(void* list, obs_source_t* source) {
    if (!obs_source_removed(source) && (obs_source_get_output_flags(source) & OBS_SOURCE_VIDEO))
        static_cast<std::vector<OutputSourceChoice>*>(list)->push_back({text_or_empty(obs_source_get_name(source)),
                                                                        text_or_empty(obs_source_get_uuid(source)),
                                                                        obs_scene_from_source(source) != nullptr});
    return true;
}

bool locale_less(const std::string& a, const std::string& b) {
    const std::wstring x = qz::to_wide(a), y = qz::to_wide(b);
    // The lengths are passed explicitly, so no terminator is searched for. A failed comparison
    // yields 0, which counts as "not less".
    return CompareStringEx(LOCALE_NAME_USER_DEFAULT, 0, x.c_str(), static_cast<int>(x.size()), y.c_str(),
                           static_cast<int>(y.size()), nullptr, nullptr, 0) == CSTR_LESS_THAN;
}

}  // namespace

SettingsDialogModel::Choices read_output_choices(const TextLookup& text) {
    SettingsDialogModel::Choices c;
    std::vector<OutputSourceChoice> sources;
    obs_enum_sources(add_source, &sources);
    obs_frontend_source_list list{};
    obs_frontend_get_scenes(&list);
    std::vector<OutputSourceChoice> scenes;
    for (size_t i = 0; i < list.sources.num; ++i)
        scenes.push_back({text_or_empty(obs_source_get_name(list.sources.array[i])),
                          text_or_empty(obs_source_get_uuid(list.sources.array[i])), true});
    // Frees the array and its source references; the loop above has already copied the names and
    // ids.
    obs_frontend_source_list_free(&list);
    c.sources = merge_source_choices(std::move(sources), scenes, locale_less);

    const qz::InstanceSettings settings = qz::read_instance_settings();
    const uint32_t count = qz::read_instance_count();
    for (uint32_t i = 0; i < count; ++i)
        c.targets.push_back(
            {i, qz::to_utf8(qz::instance_display_name(settings, i)), qz::instance_enabled(settings, i)});
    c.formats = output_format_choices(text);
    return c;
}
