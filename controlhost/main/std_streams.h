#pragma once
// Standard input and output of the control host as raw bytes through
// ReadFile and WriteFile: no newline translation, no end-of-input byte.
#include "controlhost/host/host_loop.h"
#include "controlhost/host/request_queue.h"

#include <windows.h>

namespace qz::control {

// The reader thread's body: lines of `input` onto `queue` until the input
// ends (0 bytes or a read error such as a broken pipe) or a line is too
// long; then the queue is closed.
void read_requests(HANDLE input, RequestQueue& queue);

class StdoutWriter final : public LineWriter {
public:
    explicit StdoutWriter(HANDLE output) : output_(output) {}
    bool write_line(std::string_view line) override;

private:
    HANDLE output_;  // not owned: the process's standard output
};

}  // namespace qz::control
