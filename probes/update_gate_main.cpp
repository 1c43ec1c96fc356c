// QZVCAMUpdateGate: tells an outside caller whether an update may proceed
// now, as one JSON line on standard output and the exit code.
#include "probes/admission_check.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

void write_all(DWORD stream, const std::string& text) {
    HANDLE out = GetStdHandle(stream);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    const auto mode = qz::parse_update_gate_arguments(args);
    if (!mode) {
        write_all(STD_ERROR_HANDLE, "invalid arguments: expected --check-update-admission [--reserved]\n");
        return qz::kExitBadArguments;
    }
    const qz::AdmissionReport report = qz::check_update_admission(*mode);
    write_all(STD_OUTPUT_HANDLE, qz::admission_json(report));
    return qz::admission_exit_code(report);
}
