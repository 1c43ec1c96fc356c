// The installer the update tests download and hand over to: appends its
// command line (UTF-8, one line) to the file that QZ_STANDIN_INSTALLER_RECORD
// names, then ends with 0. It replaces nothing.
#include <windows.h>

#include <string>

int wmain() {
    wchar_t record[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"QZ_STANDIN_INSTALLER_RECORD", record, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    const wchar_t* line = GetCommandLineW();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return 1;
    std::string text(static_cast<size_t>(bytes - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), bytes, nullptr, nullptr);
    text += "\n";
    const HANDLE file =
        CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size() ? 0 : 1;
}
