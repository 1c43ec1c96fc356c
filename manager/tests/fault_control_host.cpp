// A control host that breaks the protocol in one way, copied in beside a
// manager as QZVCAMControlHost.exe. The way comes from the environment
// variable QZ_FAULT_MODE, which it inherits from the manager:
//   exit183     ends at once with 183, as when another one runs
//   half-line   answers the first request with half a line and ends
//   long-line   answers the first request with 131073 bytes, the second
//               with {"ok":true,"second":true}
//   not-json    answers with a line that is not JSON, then as long-line's second
//   exit-mid    reads the first request and ends with 3 without answering
//   stuck-pending  answers every snapshot with an elevated operation of
//               camera 2 still pending and refuses "shutdown" for it, as a
//               host stuck mid-operation; the test ends it to make it stale
//   media-running  answers every request as a snapshot with local media
//               running
#include <windows.h>

#include <string>

namespace {

std::string read_line(HANDLE in) {
    std::string line;
    char c;
    DWORD n = 0;
    while (ReadFile(in, &c, 1, &n, nullptr) && n == 1) {
        line.push_back(c);
        if (c == '\n') break;
    }
    return line;
}

void write(HANDLE out, const std::string& bytes) {
    DWORD n = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
}

}  // namespace

int wmain() {
    wchar_t mode[64] = L"";
    GetEnvironmentVariableW(L"QZ_FAULT_MODE", mode, 64);
    const std::wstring m = mode;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (m == L"exit183") return 183;
    const std::string first = read_line(in);
    if (first.empty()) return 0;
    if (m == L"exit-mid") return 3;
    if (m == L"stuck-pending") {
        // Every request answered in step, with the elevated "enable" of
        // camera 2 never ending.
        std::string slots;
        for (int k = 0; k < 4; ++k) {
            slots += std::string(k ? "," : "") + "{\"enabled\":" + (k == 0 ? "true" : "false") + ",\"name\":\"QZ RIVU" +
                     (k ? " " + std::to_string(k + 1) : "") + "\",\"slot\":" + std::to_string(k) + "}";
        }
        const std::string snapshot =
            "{\"ok\":true,\"state\":{\"operation\":\"enable\",\"operationSlot\":1,\"pending\":true,"
            "\"slots\":[" +
            slots + "]}}\n";
        for (std::string line = first; !line.empty(); line = read_line(in)) {
            if (line.find("\"op\":\"snapshot\"") != std::string::npos)
                write(out, snapshot);
            else if (line.find("\"op\":\"shutdown\"") != std::string::npos)
                write(out, "{\"error\":\"正在应用设备设置，请稍后退出。\",\"ok\":false}\n");
            else
                write(out, "{\"ok\":true}\n");
        }
        return 0;
    }
    if (m == L"media-running") {
        const std::string running = "{\"ok\":true,\"state\":{\"mediaRunning\":true,\"pending\":false}}\n";
        do write(out, running);
        while (!read_line(in).empty());
        return 0;
    }
    if (m == L"half-line") {
        write(out, "{\"ok\":tr");
        Sleep(200);
        return 0;
    }
    if (m == L"long-line")
        write(out, "{\"ok\":true,\"p\":\"" + std::string(131073 - 19, 'x') + "\"}\n");
    else if (m == L"not-json")
        write(out, "not json\n");
    while (!read_line(in).empty()) write(out, "{\"ok\":true,\"second\":true}\n");
    return 0;
}
