/*
 * Sends one JSON request line to the control host and reads one reply line back, under a mutex
 * that keeps each reply paired with its own request. `Backend::run` starts a host when it holds
 * none, exchanges the line and carries out the follow-ups of some ops, while `hold` lends the same
 * lock out for several exchanges on a host already started. Both end in `exchange_control_line`,
 * which relies on its caller holding the lock. An exception on either path sets `poisoned_`, after
 * which `run` and `hold` refuse.
 */
#include "manager/core/backend.h"

#include "controlhost/json/request_fields.h"
#include "manager/core/control_texts.h"

#include <cstring>

namespace qz::manager {
namespace {

constexpr uint32_t kExitCodeAlreadyRunning = 183;
// How long a connection that just broke waits for the child's exit code,
// so that a host that exited 183 gets its own text.
constexpr uint32_t kExitCodeWaitMs = 1000;

// Step 1's texts for a child that ended.
std::string ended_text(uint32_t exitCode) {
    return exitCode == kExitCodeAlreadyRunning ? kOtherManagerText : kHostExitedText;
}

// The connection broke: the child's own exit explains it when it comes
// within a second.
ControlOutcome broken(Backend::Connection& c, const char* text) {
    // Set before the wait, so it holds whatever the wait finds: the stream may have stopped
    // mid-line, and a later reply could no longer be matched to its request.
    c.broken = true;
    const ChildStatus st = c.child->wait_exit(kExitCodeWaitMs);
    if (st.state == ChildStatus::State::Exited) return ControlOutcome::failed(ended_text(st.exitCode));
    return ControlOutcome::failed(text);
}

void wipe(std::string& bytes) {
    // Volatile writes cannot be dropped as dead stores, although nobody reads the buffer again.
    volatile char* p = bytes.data();
    for (size_t k = 0; k < bytes.size(); ++k) p[k] = 0;
}

}  // namespace

ControlOutcome exchange_control_line(Backend::Connection& c, const Json& request) {
    // The child's state comes before `broken`: a host that has ended since the break is then
    // reported by its exit code, and the write text is left for one that still runs.
    const ChildStatus st = c.child->status();
    if (st.state == ChildStatus::State::Unknown) return ControlOutcome::failed(kStateUnreadableText);
    if (st.state == ChildStatus::State::Exited) return ControlOutcome::failed(ended_text(st.exitCode));
    if (c.broken) return ControlOutcome::failed(kWriteFailedText);

    auto line = serialize_request(request);
    if (!line) return ControlOutcome::failed(kEncodeFailedText);
    line->push_back('\n');
    std::string_view rest = *line;
    bool written = true;
    while (!rest.empty()) {
        const PipeResult r = c.child->pipe().write(rest);
        // A write that reports Ok but moved no bytes counts as a failure, since `rest` would never
        // shrink and the loop would not end.
        if (r.io != PipeIo::Ok || r.bytes == 0) {
            written = false;
            break;
        }
        rest.remove_prefix(r.bytes);
    }
    // Comes before the result is judged, so the request text is cleared after a failed write too.
    // `rest` points into this string and is not used afterwards.
    wipe(*line);
    if (!written) return broken(c, kWriteFailedText);

    ReplyReader::Result reply = c.reader.read_line(c.child->pipe());
    switch (reply.outcome) {
        case ReplyReader::Outcome::Line: break;
        // `broken` stays false here: the reader consumed the line through its line feed, so the
        // next reply still belongs to the next request.
        case ReplyReader::Outcome::TooLong: return ControlOutcome::failed(kReplyTooLongText);
        case ReplyReader::Outcome::Ended: return broken(c, kOutputEndedText);
        case ReplyReader::Outcome::Failed: c.broken = true; return ControlOutcome::failed(kReadFailedText);
    }
    auto doc = control::parse_json(reply.line, control::BomRule::Refuse);
    if (!doc) return ControlOutcome::failed(kReplyNotJsonText);
    return ControlOutcome::replied(std::move(doc->value));
}

ControlOutcome Backend::run(ControlPlatform& platform, const Json& request) {
    const std::lock_guard lock(mutex_);
    if (poisoned_) return ControlOutcome::failed(kChannelUnavailableText);
    try {
        Connection& c = connection_;
        if (!c.child) {
            ControlPlatform::Started started = platform.start_control_host();
            if (!started.child) return ControlOutcome::failed(started.error);
            c.child = std::move(started.child);
            // Stays true after the host ends; nothing in this class resets it or drops `child`, so
            // at most one host is started per Backend.
            started_.store(true, std::memory_order_release);
        }
        const Json* op = control::find_member(request, "op");
        const std::string name = op && op->is_string() ? op->get<std::string>() : std::string();
        // Must precede the exchange, which blocks until the reply, by which time the picker's turn
        // would be over.
        if (name == "pick") platform.allow_foreground(c.child->pid());

        ControlOutcome outcome = exchange_control_line(c, request);
        if (!outcome) return outcome;
        const Json& reply = *outcome.reply;
        const Json* ok = control::find_member(reply, "ok");
        // A reply without a true boolean "ok" goes back as received, still a success to the
        // caller, but triggers no follow-up.
        if (!ok || !ok->is_boolean() || !ok->get<bool>()) return outcome;
        if (name == "logs") {
            const Json* path = control::find_member(reply, "path");
            if (!path || !path->is_string()) return ControlOutcome::failed(kLogPathMissingText);
            if (!platform.open_folder(path->get<std::string>())) return ControlOutcome::failed(kLogOpenFailedText);
        } else if (name == "shutdown") {
            shutDown_.store(true, std::memory_order_release);
        }
        return outcome;
    } catch (...) {
        // The exception may have left half a line in the pipe, so the connection is given up for
        // later callers before it travels on.
        poisoned_ = true;
        throw;
    }
}

std::optional<Backend::Held> Backend::hold() {
    std::unique_lock lock(mutex_);
    if (poisoned_) return std::nullopt;
    return Held(*this, std::move(lock));
}

ControlOutcome Backend::Held::exchange(const Json& request) {
    Connection& c = owner_->connection_;
    if (!c.child) return ControlOutcome::failed(kChannelUnavailableText);
    try {
        return exchange_control_line(c, request);
    } catch (...) {
        owner_->poisoned_ = true;
        throw;
    }
}

std::optional<std::string> Backend::exit_refusal() {
    // Asked first and without the lock, so a finished shutdown lets the manager end even while the
    // host still runs or a request is in flight.
    if (shut_down()) return std::nullopt;
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || poisoned_) return kExitBusyText;
    if (!connection_.child) return std::nullopt;
    switch (connection_.child->status().state) {
        case ChildStatus::State::Unknown: return kExitStateUnknownText;
        case ChildStatus::State::Running: return kExitMediaRunningText;
        case ChildStatus::State::Exited: return std::nullopt;
    }
    return kExitStateUnknownText;
}

}  // namespace qz::manager
