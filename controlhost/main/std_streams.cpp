/*
 * Moves bytes between the process's pipes and the request queue or reply writer; input is cut into
 * lines by a LineFramer, since one read may hold several lines or part of one.
 */
#include "controlhost/main/std_streams.h"

#include "controlhost/host/line_framer.h"

#include <vector>

namespace qz::control {

void read_requests(HANDLE input, RequestQueue& queue) {
    LineFramer framer;
    std::vector<char> buffer(64 * 1024);
    bool taking = true;
    while (taking) {
        DWORD got = 0;
        if (!ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) break;
        taking = framer.feed(std::string_view(buffer.data(), got),
                             [&](std::string&& line) { taking = queue.push(std::move(line)) && taking; });
        SecureZeroMemory(buffer.data(), got);
    }
    // Reached by each way out of the loop.
    queue.close();
}

bool StdoutWriter::write_line(std::string_view line) {
    // WriteFile may take only part, so the rest is offered again.
    while (!line.empty()) {
        DWORD written = 0;
        if (!WriteFile(output_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written == 0)
            return false;
        line.remove_prefix(written);
    }
    return true;
}

}  // namespace qz::control
