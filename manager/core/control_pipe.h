#pragma once
// The control host as the connection sees it: its two pipe ends and its
// process. The Windows side implements them over anonymous pipes and the
// child's process handle; the tests script them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qz::manager {

enum class PipeIo { Ok, Ended, Failed };

struct PipeResult {
    PipeIo io = PipeIo::Ok;
    size_t bytes = 0;  // moved by this call
};

class ControlPipe {
public:
    virtual ~ControlPipe() = default;
    // Writes some of `bytes` (one WriteFile).
    virtual PipeResult write(std::string_view bytes) = 0;
    // Reads what is there, at most `capacity` bytes, blocking until some
    // arrive; Ended when the writer closed its end.
    virtual PipeResult read(char* buffer, size_t capacity) = 0;
};

struct ChildStatus {
    enum class State { Running, Exited, Unknown };
    State state = State::Unknown;
    uint32_t exitCode = 0;
};

// A started control host.
class ControlChild {
public:
    virtual ~ControlChild() = default;
    virtual uint32_t pid() const = 0;
    // Without waiting ("ended" is a 0 ms wait, not exit code 259).
    virtual ChildStatus status() = 0;
    // Waits up to `ms` for the end.
    virtual ChildStatus wait_exit(uint32_t ms) = 0;
    virtual ControlPipe& pipe() = 0;
};

// What the connection asks of the platform: the child's start and the
// follow-ups of "pick" and "logs".
class ControlPlatform {
public:
    struct Started {
        std::unique_ptr<ControlChild> child;
        std::string error;  // the user text when child is null
    };

    virtual ~ControlPlatform() = default;
    // "QZVCAMControlHost.exe --stdio" from the manager's folder.
    virtual Started start_control_host() = 0;
    // Lets the control host's file picker come to the front.
    virtual void allow_foreground(uint32_t pid) = 0;
    // Opens an existing folder in the shell; false when it is none or the
    // shell refused.
    virtual bool open_folder(const std::string& utf8Path) = 0;
};

}  // namespace qz::manager
