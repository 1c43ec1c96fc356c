#include "obs-plugin/session/output_session.h"

#include "channel/gates.h"
#include "channel/settings/instance_settings.h"
#include "obs-plugin/core/fanout_rules.h"
#include "obs-plugin/nv12/mix_color.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <vector>

namespace {
constexpr uint32_t kGateTimeoutMs = 2000;
}  // namespace

bool OutputSession::any_target_occupied() const {
    if (flags_.active) return false;
    const uint32_t mask = flags_.targetMask;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i)
        if ((mask >> i & 1u) && instance_busy(i)) return true;
    return false;
}

bool OutputSession::lock_output_spec() {
    obs_video_info ovi{};
    if (!obs_get_video_info(&ovi) || !ovi.output_width || !ovi.output_height || !ovi.fps_num || !ovi.fps_den)
        return false;
    flags_.lockedSpec.store({ovi.output_width, ovi.output_height, ovi.fps_num, ovi.fps_den});
    LOG_CONTROL(LOG_INFO, "Locked OBS output format for this session: %ux%u @ %u/%u fps", ovi.output_width,
                ovi.output_height, ovi.fps_num, ovi.fps_den);
    return true;
}

bool OutputSession::program_frames_usable(Transport transport) {
    if (transport != Transport::NV12) return true;
    obs_video_info ovi{};
    if (!obs_get_video_info(&ovi)) return false;
    // OBS shares its program frames as NV12 textures only when its own
    // output format is NV12: with any other, no frame would ever come.
    if (!obs_nv12_tex_active()) {
        warn_(expand_text(text_("Output.Nv12FormatUnsupported"), {get_video_format_name(ovi.output_format)}));
        return false;
    }
    const MixColor color = nv12_mix_color(ovi.colorspace, ovi.range);
    if (color.mismatch)
        LOG_CONTROL(LOG_WARNING,
                    "OBS's colour space is %s: the cameras' NV12 headers can only say Rec. 709, so receivers may show "
                    "shifted colours (choose Rec. 709 in OBS's advanced video settings)",
                    color.mismatch);
    return true;
}

void OutputSession::set_output_active(bool on, const OutputSelection& selection) {
    if (on == flags_.active) return;
    if (on)
        start(selection);
    else
        stop();
}

void OutputSession::start(const OutputSelection& selection) {
    const uint32_t mask = flags_.targetMask;
    if (mask == 0) {
        warn_(text_("Settings.TargetsEmpty"));
        return;
    }
    const Transport transport = flags_.transport;
    // This build publishes OBS's program output in NV12 only.
    if (transport != Transport::NV12 || selection.type != OutputType::Program) {
        LOG_CONTROL(LOG_WARNING, "transport=%s output type=%u is not available in this build",
                    transport_text(transport), static_cast<unsigned>(selection.type));
        warn_(text_("Output.Unavailable"));
        return;
    }
    // Gates in ascending camera order, held until the end of the start.
    std::vector<qz::MutexHolder> gates;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) {
        if (!(mask >> i & 1u)) continue;
        gates.push_back(qz::acquire_management_gate(i, kGateTimeoutMs));
        if (!gates.back().owned()) {
            warn_(text_("Settings.TargetsBusy"));
            return;
        }
    }
    const qz::InstanceSettings settings = qz::read_instance_settings();
    for (uint32_t k = 0; k < qz::kMaxInstances; ++k) {
        if (!(mask >> k & 1u)) continue;
        const std::string name = utf8(qz::instance_display_name(settings, k));
        if (!qz::instance_enabled(settings, k)) {
            warn_(expand_text(text_("Settings.TargetUnavailable"), {name}));
            return;
        }
        if (instance_busy(k)) {
            warn_(expand_text(text_("Settings.GroupOccupied"), {name, occupied_text(mask, text_)}));
            return;
        }
    }
    if (!lock_output_spec()) {
        flags_.lockedSpec.clear();
        warn_(text_("Output.Unavailable"));
        return;
    }
    if (!program_frames_usable(transport)) {
        flags_.lockedSpec.clear();
        return;
    }
    const LockedSpec spec = flags_.lockedSpec.load();
    if (!targets_.open(mask,
                       {session_format(transport), spec.width, spec.height, spec.fpsNumerator, spec.fpsDenominator})) {
        flags_.lockedSpec.clear();
        warn_(text_("Settings.TargetsBusy"));
        return;
    }
    flags_.active = true;
    gates.clear();
    flags_.occupied = false;
    log_state("Started");
}

void OutputSession::stop() {
    flags_.active = false;
    nv12_.stop();
    obs_enter_graphics();
    targets_.release(true);
    obs_leave_graphics();
    flags_.lockedSpec.clear();
    flags_.occupied = false;
    log_state("Stopped");
}

void OutputSession::log_state(const char* what) const {
    const uint32_t mask = flags_.targetMask;
    LOG_CONTROL(LOG_INFO, "%s transport=%s target-mask=0x%X devices='%s'", what, transport_text(flags_.transport), mask,
                selected_device_names(mask).c_str());
}
