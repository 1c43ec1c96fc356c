#include "controlhost/platform/fakes/fake_native_api.h"

#include <algorithm>

namespace qz::control::test {

FakeNativeApi::FakeNativeApi() {
    deviceSettings.instanceCount = 4;
    // 0xF sets bits 0 to 3, one for each of the four instances.
    deviceSettings.enabledMask = 0xF;
    deviceSettings.visibleMask = 0xF;
    set_name(0, u"QZ RIVU");
    set_name(1, u"QZ RIVU 2");
    set_name(2, u"QZ RIVU 3");
    set_name(3, u"QZ RIVU 4");
}

void FakeNativeApi::set_name(uint32_t slot, const std::u16string& name) {
    auto& dst = deviceSettings.displayNames[slot];
    // Clears the whole field first, so a shorter name leaves no tail of the longer one before it.
    // slot must be a valid index; it is not checked here.
    std::fill(std::begin(dst), std::end(dst), u'\0');
    std::copy_n(name.begin(), std::min(name.size(), kDisplayNameUnits), dst);
}

bool FakeNativeApi::settings(DeviceSettings& out) {
    ++settingsCalls;
    if (!settingsOk) return false;
    out = deviceSettings;
    return true;
}

bool FakeNativeApi::allowed(uint32_t instance) {
    // The count is tested before the shift. With mask 0x5, instance 1 gives 0x5 >> 1 = 2, whose
    // lowest bit is 0: not allowed.
    return instance < deviceSettings.instanceCount && ((deviceSettings.enabledMask >> instance) & 1u);
}

bool FakeNativeApi::usage(uint32_t instance, InstanceUsage& out) {
    ++usageCalls;
    if (instance >= kSlotCount) return false;
    out = usageBySlot[instance];
    return true;
}

uint32_t FakeNativeApi::apps(uint32_t instance, AppEntry* out, uint32_t max) {
    ++appsCalls;
    if (instance >= kSlotCount) return 0;
    const auto& list = appsBySlot[instance];
    // Fills at most max entries; a longer list is cut without any sign to the caller.
    const auto n = static_cast<uint32_t>(std::min<size_t>(list.size(), max));
    std::copy_n(list.begin(), n, out);
    return n;
}

bool FakeNativeApi::pick(uint64_t owner, uint32_t ownerPid, bool folder, bool english, const char16_t* initial,
                         char16_t* out, uint32_t outChars) {
    pickCalls.push_back(PickCall{owner, ownerPid, folder, english, initial ? initial : u"", outChars});
    if (!pickOk) return false;
    // Zeroing the buffer supplies the terminator, and the copy stops one short to keep it: with
    // outChars 4, "C:/ab" arrives as "C:/". outChars must be at least 1.
    std::fill_n(out, outChars, u'\0');
    std::copy_n(pickResult.begin(), std::min<size_t>(pickResult.size(), outChars - 1), out);
    return true;
}

namespace {

std::u16string slashed(const char16_t* path) {
    std::u16string p(path ? path : u"");
    for (auto& c : p)
        if (c == u'\\') c = u'/';
    return p;
}

std::string narrow(const std::u16string& s) {
    std::string out;
    // One "?" per UTF-16 unit, so a character stored as a surrogate pair shows as two.
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string placement(const MediaLayout& l) {
    return std::to_string(l.rotation) + " " + std::to_string(l.offsetX) + " " + std::to_string(l.offsetY);
}

// The fake's one session.
MediaSession* const kSession = reinterpret_cast<MediaSession*>(0x5E55);

}  // namespace

void FakeNativeApi::record(std::string call) {
    if (beforeMediaCall) beforeMediaCall(call);
    mediaCalls.push_back(std::move(call));
    mediaCallTimes.push_back(clock ? clock->monotonic_ns() : 0);
}

bool FakeNativeApi::readable(const char16_t* path) {
    ++readableCalls;
    return !unreadablePaths.count(slashed(path));
}

uint32_t FakeNativeApi::admin(AdminOp op, uint32_t instance, int32_t flag, const char16_t* name) {
    adminCalls.push_back(AdminCall{op, instance, flag, name ? name : u"(null)"});
    return adminResult;
}

bool FakeNativeApi::inspect(const char16_t* path, bool, MediaInfo& out) {
    const std::u16string p = slashed(path);
    // On a scripted failure out is left untouched.
    if (const auto f = inspectFailures.find(p); f != inspectFailures.end()) {
        errorText = f->second;
        return false;
    }
    const auto info = inspectInfo.find(p);
    out = info == inspectInfo.end() ? defaultInfo : info->second;
    errorText.clear();
    return true;
}

MediaSession* FakeNativeApi::media_create(uint32_t instance, const MediaLayout& l) {
    // Recorded before the failure check, so refused attempts show up in mediaCalls as well.
    record("create " + std::to_string(instance) + " " + std::to_string(l.width) + "x" + std::to_string(l.height) + "@" +
           std::to_string(l.fps));
    if (!createFailure.empty()) {
        errorText = createFailure;
        return nullptr;
    }
    sessionOpen = true;
    canvas_ = false;
    errorText.clear();
    // A made-up address: it may be compared but must not be dereferenced.
    return kSession;
}

bool FakeNativeApi::media_open(MediaSession*, const char16_t* path, bool) {
    openPath_ = slashed(path);
    nextFrame_ = 0;
    record("open " + narrow(openPath_));
    // canvasFailure can strike only until the canvas exists; later opens in the same session pass
    // it by.
    if (!canvas_ && !canvasFailure.empty()) {
        errorText = canvasFailure;
        return false;
    }
    canvas_ = true;
    if (const auto f = openFailures.find(openPath_); f != openFailures.end()) {
        errorText = f->second;
        // With the path cleared media_next finds no frames, but canvas_ stays set and publishing
        // still works.
        openPath_.clear();
        return false;
    }
    errorText.clear();
    return true;
}

bool FakeNativeApi::media_next(MediaSession*, FrameInfo& out) {
    out = FrameInfo{};
    const auto video = videos.find(openPath_);
    if (video == videos.end() || nextFrame_ >= video->second.size()) {
        out.endOfStream = 1;
    } else {
        if (duringNext) duringNext(nextFrame_);
        out = video->second[nextFrame_++];
    }
    errorText.clear();
    return true;
}

bool FakeNativeApi::media_present(MediaSession*, const MediaLayout& l) {
    record("present " + placement(l));
    if (!renderFailure.empty()) {
        errorText = renderFailure;
        return false;
    }
    presentTimes.push_back(clock ? clock->monotonic_ns() : 0);
    return true;
}

bool FakeNativeApi::media_render(MediaSession*, const MediaLayout& l) {
    record("render " + placement(l));
    if (!renderFailure.empty()) {
        errorText = renderFailure;
        return false;
    }
    return true;
}

PublishStatus FakeNativeApi::media_publish(MediaSession*) {
    if (!canvas_) {
        errorText.clear();
        return PublishStatus::Failed;
    }
    PublishStatus result = PublishStatus::Published;
    if (!publishResults.empty()) {
        result = publishResults.front();
        publishResults.pop_front();
    }
    const bool failed = result == PublishStatus::Failed;
    errorText = failed ? publishFailure : std::string();
    if (!failed) publishTimes.push_back(clock ? clock->monotonic_ns() : 0);
    if (result == PublishStatus::Published) {
        ++published;
        publishedPresents.push_back(presentTimes.size());
    }
    return result;
}

void FakeNativeApi::media_idle(MediaSession*) { record("idle"); }
void FakeNativeApi::media_stop(MediaSession*) { record("stop"); }

void FakeNativeApi::media_destroy(MediaSession*) {
    record("destroy");
    // canvas_ is not reset here; the next media_create does that.
    sessionOpen = false;
}

}  // namespace qz::control::test
