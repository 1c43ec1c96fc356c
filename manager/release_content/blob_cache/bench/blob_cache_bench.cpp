// Release media on real files: SHA-256 of 100 MiB read in 64 KiB chunks
// beside the plain read of the same file (what the cache's verification
// costs over reading), and one open and commit of a 10 MiB blob (write,
// flush, rename, read back and verify) beside the open of a cache that
// already holds it.
#include "manager/release_content/blob_cache/blob_cache.h"
#include "manager/release_content/blob_cache/win_cache_files.h"
#include "manager/release_content/sha256.h"
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace qz::content;
using clock_type = std::chrono::steady_clock;

namespace {

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

std::wstring temp_path(const wchar_t* name) {
    wchar_t buffer[MAX_PATH];
    GetTempPathW(MAX_PATH, buffer);
    return std::wstring(buffer) + name;
}

// Reads the file in 64 KiB chunks, hashing them into `digest` or not;
// milliseconds.
double read_file(const std::wstring& path, std::string* digest) {
    qz::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<char> buffer(65536);
    Sha256 sha;
    const auto start = clock_type::now();
    DWORD got = 0;
    while (ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        if (digest) sha.update(buffer.data(), got);
    }
    const double ms = ms_since(start);
    if (digest) *digest = sha.finish_hex();
    return ms;
}

}  // namespace

int main() {
    constexpr size_t kMiB = 1 << 20;
    const std::wstring big = temp_path(L"qz-bench-100mib.bin");
    {
        std::vector<char> chunk(kMiB);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + i / 977);
        std::ofstream out(std::filesystem::path(big), std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 100; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    read_file(big, nullptr);  // warm the file cache: both runs read from memory
    std::string digest;
    const double plain = read_file(big, nullptr), hashed = read_file(big, &digest);
    std::printf(
        "100 MiB in 64 KiB reads: plain read %.0f ms (%.0f MiB/s), read + SHA-256 %.0f ms (%.0f MiB/s, digest "
        "%.8s...)\n",
        plain, 100 / (plain / 1000), hashed, 100 / (hashed / 1000), digest.c_str());
    DeleteFileW(big.c_str());

    std::string blob(10 * kMiB, '\0');
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 131 + i / 4099);
    const BlobRef ref{sha256_hex(blob), blob.size(), ReleaseMediaKind::Video};
    const std::wstring folder = temp_path(L"qz-bench-cache");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    constexpr int kRounds = 5;
    double open_ms = 0, commit_ms = 0, reopen_ms = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::filesystem::remove_all(folder, ec);
        {
            auto start = clock_type::now();
            auto cache = open_blob_cache(folder, win_cache_file_system());
            open_ms += ms_since(start);
            if (!cache) return 1;
            start = clock_type::now();
            auto writer = begin_blob(**cache, ref);
            if (!writer) return 2;
            for (size_t at = 0; at < blob.size(); at += 65536) {
                if (!write_blob_chunk(*writer, std::string_view(blob).substr(at, 65536))) return 3;
            }
            auto handle = commit_blob(*writer);
            commit_ms += ms_since(start);
            if (!handle) return 4;
        }  // writer, handle and cache released: the lock file is free
        const auto start = clock_type::now();
        auto reopened = open_blob_cache(folder, win_cache_file_system());
        reopen_ms += ms_since(start);
        if (!reopened || (*reopened)->usage().entries != 1) return 5;
    }
    std::printf(
        "10 MiB blob, mean of %d: open of an empty cache %.1f ms; begin, 160 chunk writes and commit %.1f ms; "
        "open of the cache holding it (verified in full) %.1f ms\n",
        kRounds, open_ms / kRounds, commit_ms / kRounds, reopen_ms / kRounds);
    std::filesystem::remove_all(folder, ec);
    return 0;
}
