// Stand-in obs.dll, settings data: obs_data objects read from JSON files
// as libobs 29 reads them (obs-data.c over jansson with
// JSON_REJECT_DUPLICATES): a repeated key or an integer beyond 64 bits
// makes the whole text unreadable; a null value makes no item (no user
// value, getters answer their defaults); a value of another type answers
// the getter's default; a top-level array reads as an empty object. The
// safe reader falls back to "<file>.<ext>" by renaming it over the
// unreadable file first. Setters make user values; the safe writer saves
// compact JSON through "<file>.<temp>" and keeps the file it replaces as
// "<file>.<backup>", failing where Windows' ReplaceFile fails (a folder
// in the file's place). Test-only.
#include "obs-plugin/standin_obs/standin_state.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

struct obs_data {
    nlohmann::json object = nlohmann::json::object();
    std::atomic<long> refs{1};
};

namespace standin {
namespace {

using nlohmann::json;

// What jansson refuses and nlohmann accepts: repeated keys of one object
// and integers beyond long long (nlohmann reads them as doubles).
class StrictJson : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t v) override {
        return v <= static_cast<number_unsigned_t>(INT64_MAX) || fail("too big integer");
    }
    bool number_float(number_float_t, const string_t& text) override {
        return text.find_first_of(".eE") != string_t::npos || fail("too big integer");
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& k) override { return keys_.back().insert(k).second || fail("duplicate object key"); }
    bool end_object() override {
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return fail(e.what());
    }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    std::vector<std::set<std::string>> keys_;
    std::string error_;
};

void drop_nulls(json& j) {
    if (!j.is_object()) return;
    for (auto it = j.begin(); it != j.end();) {
        if (it->is_null()) {
            it = j.erase(it);
        } else {
            drop_nulls(*it);
            ++it;
        }
    }
}

obs_data* parse_data_file(const std::string& path) {
    std::string text;
    if (!read_file(path, text)) return nullptr;
    StrictJson strict;
    json j;
    if (json::sax_parse(text, &strict)) j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !(j.is_object() || j.is_array())) {
        blog(LOG_ERROR, "obs-data.c: [obs_data_create_from_json] Failed reading json string (1): %s",
             strict.error().empty() ? "not an object" : strict.error().c_str());
        return nullptr;
    }
    auto* d = new obs_data();
    if (j.is_object()) {
        drop_nulls(j);
        d->object = std::move(j);
    }
    return d;
}

const json* item(obs_data_t* data, const char* name) {
    if (!data || !name) return nullptr;
    auto it = data->object.find(name);
    return it == data->object.end() ? nullptr : &*it;
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" {

obs_data_t* obs_data_create() { return new obs_data(); }

void obs_data_addref(obs_data_t* data) {
    if (data) ++data->refs;
}

void obs_data_release(obs_data_t* data) {
    if (data && --data->refs == 0) delete data;
}

obs_data_t* obs_data_create_from_json_file_safe(const char* json_file, const char* backup_ext) {
    if (!json_file) return nullptr;
    obs_data* d = parse_data_file(json_file);
    if (!d && backup_ext && *backup_ext) {
        const std::string backup = std::string(json_file) + (backup_ext[0] == '.' ? "" : ".") + backup_ext;
        if (GetFileAttributesW(wide(backup).c_str()) != INVALID_FILE_ATTRIBUTES) {
            blog(LOG_WARNING, "obs-data.c: [obs_data_create_from_json_file_safe] attempting backup file");
            // The unreadable file goes, so that it is never backed up again.
            MoveFileExW(wide(backup).c_str(), wide(json_file).c_str(), MOVEFILE_REPLACE_EXISTING);
            d = parse_data_file(json_file);
        }
    }
    return d;
}

const char* obs_data_get_string(obs_data_t* data, const char* name) {
    const nlohmann::json* j = item(data, name);
    return j && j->is_string() ? j->get_ref<const std::string&>().c_str() : "";
}

long long obs_data_get_int(obs_data_t* data, const char* name) {
    const nlohmann::json* j = item(data, name);
    if (!j || !j->is_number()) return 0;
    return j->is_number_float() ? static_cast<long long>(j->get<double>()) : j->get<long long>();
}

bool obs_data_get_bool(obs_data_t* data, const char* name) {
    const nlohmann::json* j = item(data, name);
    return j && j->is_boolean() && j->get<bool>();
}

bool obs_data_has_user_value(obs_data_t* data, const char* name) { return item(data, name) != nullptr; }

// --- setters and the safe writer (the settings dialog's save) --------------

void obs_data_set_string(obs_data_t* data, const char* name, const char* val) {
    if (data && name) data->object[name] = val ? val : "";
}

void obs_data_set_int(obs_data_t* data, const char* name, long long val) {
    if (data && name) data->object[name] = val;
}

void obs_data_set_bool(obs_data_t* data, const char* name, bool val) {
    if (data && name) data->object[name] = val;
}

bool obs_data_save_json_safe(obs_data_t* data, const char* file, const char* temp_ext, const char* backup_ext) {
    if (!data || !file || !temp_ext || !*temp_ext) return false;
    auto with_ext = [&](const char* ext) { return std::string(file) + (ext[0] == '.' ? "" : ".") + ext; };
    const std::wstring target = wide(file), temp = wide(with_ext(temp_ext));
    const std::string text = data->object.dump();
    FILE* f = _wfopen(temp.c_str(), L"wb");
    if (!f) {
        blog(LOG_ERROR, "os_quick_write_utf8_file_safe: failed to open %s", with_ext(temp_ext).c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) {
        DeleteFileW(temp.c_str());
        return false;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    bool replaced = false;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        replaced = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const bool backed_up =
            !backup_ext || !*backup_ext ||
            MoveFileExW(target.c_str(), wide(with_ext(backup_ext)).c_str(), MOVEFILE_REPLACE_EXISTING);
        replaced = backed_up && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (!replaced) DeleteFileW(temp.c_str());
    return replaced;
}

}  // extern "C"
