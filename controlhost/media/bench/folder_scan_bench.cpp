// A playing folder of 10000 pictures rescanned on this system's file
// system with the native readability test: the listing and natural sort
// alone, an unchanged rescan (only new or changed files are opened), and
// for comparison a rescan that opens every stable file.
#include "controlhost/media/playlist.h"
#include "controlhost/platform/file_system_win.h"
#include "controlhost/platform/native_api_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qz::control;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 10000;
constexpr int kRounds = 5;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::u16string u16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int wmain() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"qz-scan-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int k = 0; k < kFiles; ++k) {
        const std::wstring path = folder + L"\\Picture " + std::to_wstring(k) + L".png";
        const HANDLE h =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD n = 0;
        WriteFile(h, "png", 3, &n, nullptr);
        CloseHandle(h);
    }

    WinFileSystem files;
    WinNativeApi native;
    const std::u16string dir = u16(folder);
    const ReadableTest readable = [&](const std::u16string& p) { return native.readable(p.c_str()); };
    std::vector<double> raw, listing, first, unchanged, everyFile;
    for (int r = 0; r < kRounds; ++r) {
        auto t = Clock::now();
        const auto entries = files.list_folder(dir);
        raw.push_back(ms_since(t));
        t = Clock::now();
        auto started = Playlist::of_folder(files, dir);
        listing.push_back(ms_since(t));
        Playlist p = std::get<Playlist>(std::move(started));
        for (const auto& f : p.files) p.stability[f.path] = f.stamp;

        // The first rescan after the start: every file compared, none opened.
        t = Clock::now();
        p.refresh(files, dir, readable, 0);
        first.push_back(ms_since(t));

        // The folder settled: the listing alone.
        p.nextRescan = 0;
        t = Clock::now();
        p.refresh(files, dir, readable, 0);
        unchanged.push_back(ms_since(t));

        // As if no file had been playable: every stable file is opened.
        p.files.clear();
        p.settledListing.clear();
        p.nextRescan = 0;
        t = Clock::now();
        p.refresh(files, dir, readable, 0);
        everyFile.push_back(ms_since(t));
        if (p.files.size() != size_t(kFiles)) std::printf("unexpected: %zu playable\n", p.files.size());
    }
    std::printf(
        "folder of %d pictures (median of %d): the system's listing %.1f ms; media files listed and sorted "
        "%.1f ms; first rescan %.1f ms; unchanged rescan %.1f ms; a rescan that opens every stable file "
        "%.1f ms\n",
        kFiles, kRounds, median(raw), median(listing), median(first), median(unchanged), median(everyFile));

    for (int k = 0; k < kFiles; ++k) DeleteFileW((folder + L"\\Picture " + std::to_wstring(k) + L".png").c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
