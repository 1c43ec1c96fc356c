#include "manager/software_update/update_state.h"

namespace qz::update {

namespace {

const char* phase_text(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::Idle: return "idle";
        case UpdatePhase::Downloading: return "downloading";
        case UpdatePhase::Ready: return "ready";
    }
    return "idle";
}

bool newer_than_running(const UpdateRelease& release, const manager::RunningRelease& running) {
    return release_is_newer(release, running.version, true, running.revision);
}

}  // namespace

OrderedJson update_release_json(const UpdateRelease& r) {
    OrderedJson j = OrderedJson::object();
    j["version"] = r.version;
    j["buildRevision"] = r.buildRevision ? OrderedJson(*r.buildRevision) : OrderedJson(nullptr);
    j["fileId"] = r.fileId;
    j["fileName"] = r.fileName;
    j["sizeBytes"] = r.sizeBytes;
    j["sha256"] = r.sha256;
    j["publishedAt"] = r.publishedAt;
    OrderedJson notes = OrderedJson::object();
    for (const auto& [locale, text] : r.releaseNotes) notes[locale] = text;
    j["releaseNotes"] = std::move(notes);
    if (r.releaseContent) j["releaseContent"] = OrderedJson(*r.releaseContent);
    return j;
}

UpdateResult<OrderedJson> read_update_status(UpdateState& state, const manager::RunningRelease& running) {
    auto m = state.lock();
    if (!m) return UpdateError::Unavailable;
    OrderedJson j = OrderedJson::object();
    j["currentVersion"] = running.version;
    j["currentRevision"] = running.revision;
    j["release"] = (*m)->release ? update_release_json(*(*m)->release) : OrderedJson(nullptr);
    j["available"] = (*m)->release && newer_than_running(*(*m)->release, running);
    j["phase"] = phase_text((*m)->phase);
    j["downloaded"] = (*m)->downloaded;
    return j;
}

UpdateResult<UpdateRelease> release_for_file(UpdateState& state, const std::string& file_id,
                                             const manager::RunningRelease& running) {
    auto m = state.lock();
    if (!m) return UpdateError::Unavailable;
    if (!(*m)->release) return UpdateError::CheckFirst;
    if ((*m)->release->fileId != file_id || !newer_than_running(*(*m)->release, running))
        return UpdateError::ReleaseChanged;
    return *(*m)->release;
}

}  // namespace qz::update
