#include "controlhost/config/settings_file.h"

#include "controlhost/config/media_path.h"
#include "controlhost/json/json_spans.h"
#include "controlhost/json/utf_text.h"

namespace qz::control {

namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_absolute_windows_path(const std::u16string& p) {
    const bool drive = p.size() >= 3 && ((p[0] >= u'a' && p[0] <= u'z') || (p[0] >= u'A' && p[0] <= u'Z')) &&
                       p[1] == u':' && is_separator(p[2]);
    const bool unc = p.size() >= 3 && is_separator(p[0]) && is_separator(p[1]);
    return drive || unc;
}

// Puts digits in front, lowest first: 305 grows as "5", "05", "305". The do-while form makes 0
// give "0" and not an empty string.
std::u16string decimal(uint64_t n) {
    std::u16string out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return out;
}

}  // namespace

std::optional<SettingsLocation> locate_settings(const std::optional<std::u16string>& localAppData) {
    if (!localAppData || !is_absolute_windows_path(*localAppData)) return std::nullopt;
    std::u16string base = *localAppData;
    // back() needs a non-empty string, which the absolute-path test has ensured. A base such as
    // "C:\" already ends in a separator and gets no second one.
    if (!is_separator(base.back())) base.push_back(u'\\');
    SettingsLocation where;
    where.folder = base + u"QZLAB/QZVCAM";
    where.file = where.folder + u"\\file-inputs.json";
    where.logs = where.folder + u"\\logs";
    return where;
}

LoadedSettings load_settings(FileSystem& files, const std::u16string& file) {
    LoadedSettings out;
    const auto fail = [&out](const char* text) {
        out.error = text;
        out.loadFailed = true;
        return out;
    };
    // Only "not found" means there is no file: any other failure to see it
    // must keep the first save from overwriting what it holds.
    const FileSystem::Entry entry = files.stat(file);
    if (entry.kind == FileSystem::Kind::Missing) return out;
    if (entry.kind != FileSystem::Kind::File) return fail(kConfigReadFailedText);

    const FileSystem::Contents contents = files.read_file(file, kMaxSettingsFileBytes + 1);
    if (!contents.ok || contents.bytes.size() > kMaxSettingsFileBytes) return fail(kConfigReadFailedText);

    std::string_view text = contents.bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const auto doc = parse_json(text, BomRule::Refuse);
    if (!doc || !doc->value.is_object()) return fail(kConfigDamagedText);
    const auto instances = doc->value.find("instances");
    const auto elements = array_member_elements(text, "instances");
    if (instances == doc->value.end() || !instances->is_array() || !elements || elements->size() != instances->size())
        return fail(kConfigDamagedText);
    // No version is the first one; a later one may hold what this host
    // cannot keep, so the file is left as it is.
    if (const auto version = doc->value.find("version"); version != doc->value.end()) {
        if (!version->is_number_integer()) return fail(kConfigDamagedText);
        const bool later = version->is_number_unsigned() ? version->get<uint64_t>() > uint64_t{kSettingsVersion}
                                                         : version->get<int64_t>() > kSettingsVersion;
        if (later) return fail(kConfigNewerText);
        if (version->get<int64_t>() != kSettingsVersion) return fail(kConfigDamagedText);
    }

    for (size_t slot = 0; slot < out.configs.size() && slot < instances->size(); ++slot) {
        const std::string pointer = "/instances/" + std::to_string(slot);
        auto config = config_from_json((*instances)[slot], doc->has_repeated_key(pointer));
        if (!config || !validate_config(*config)) {
            out.error = kConfigPartlyInvalidText;
            out.kept[slot] = std::string((*elements)[slot]);
            continue;
        }
        config->path = normalize_media_path(config->path);
        out.configs[slot] = std::move(*config);
    }
    return out;
}

std::string settings_document(const SlotConfigs& configs, const KeptRecords& kept) {
    // A kept record's place holds a marker string first: an element of the
    // array alone on its line, which no Config written as an object makes.
    const auto marker = [](size_t slot) { return "qz-kept-record-" + std::to_string(slot); };
    Json instances = Json::array();
    for (size_t slot = 0; slot < configs.size(); ++slot)
        instances.push_back(kept[slot] ? Json(marker(slot)) : config_to_json(configs[slot]));
    std::string doc = Json{{"instances", std::move(instances)}, {"version", kSettingsVersion}}.dump(2);
    for (size_t slot = 0; slot < configs.size(); ++slot) {
        if (!kept[slot]) continue;
        const std::string placed = "\n    \"" + marker(slot) + "\"";
        doc.replace(doc.find(placed), placed.size(), "\n    " + *kept[slot]);
    }
    return doc;
}

std::optional<std::string> write_settings(FileSystem& files, const SettingsLocation& where, const SlotConfigs& configs,
                                          const KeptRecords& kept, uint32_t pid, uint64_t wallNs) {
    const std::string bytes = settings_document(configs, kept);
    // A document the next start could not load is not written.
    if (bytes.size() > kMaxSettingsFileBytes) return kConfigSaveFailedText;
    if (!files.create_folders(where.folder)) return kConfigSaveFailedText;
    const std::u16string temp = where.folder + u"\\file-inputs." + decimal(pid) + u"." + decimal(wallNs) + u".tmp";
    switch (files.write_new_file(temp, bytes)) {
        case FileSystem::WriteOutcome::NotCreated: return kConfigSaveFailedText;
        case FileSystem::WriteOutcome::CreatedButFailed: files.delete_file(temp); return kConfigSaveFailedText;
        case FileSystem::WriteOutcome::Written: break;
    }
    if (!files.replace_file(temp, where.file)) {
        files.delete_file(temp);
        return kConfigSaveFailedText;
    }
    return std::nullopt;
}

}  // namespace qz::control
