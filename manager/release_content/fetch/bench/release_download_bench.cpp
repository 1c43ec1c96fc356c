// A 100 MiB download from the local release service (run beside it by
// run-with-release-service.sh) through the whole path of a load: WinHTTP
// over TLS, our byte count, SHA-256, the blob cache's part file and its
// verified commit; beside it the same bytes read and dropped (the
// service's raw send rate as WinHTTP receives it). Prints the times, the
// rates and the process's peak working set before and after downloads of
// 10 MiB and 100 MiB, which stays one buffer apart whatever the size.
#include "manager/release_content/blob_cache/win_cache_files.h"
#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/http/win_http_client.h"
#include "manager/tests/release_service/bench_figures.h"
#include "manager/tests/release_service/release_service_client.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace qz::content;
using Clock = qz::manager::test::BenchClock;
using qz::manager::test::fresh_bench_folder;
using qz::manager::test::kMiB;
using qz::manager::test::peak_working_set_mib;
using qz::manager::test::seconds_since;

const HttpTimeouts kTimeouts{std::chrono::seconds(10), std::chrono::seconds(10), std::chrono::seconds(180)};

// Reads the body through one 64 KiB buffer; its SHA-256 when asked.
std::string read_and_drop(HttpClient& http, const std::string& url, uint64_t& bytes, bool digest) {
    auto response = http.get({url, "video/mp4"}, kTimeouts);
    if (!response || response->status != 200) return {};
    std::vector<char> buffer(kBodyChunk);
    Sha256 sha;
    bytes = 0;
    for (;;) {
        const BodyRead got = response->body->read(buffer.data(), buffer.size());
        if (got.failure) return {};
        if (got.count == 0) break;
        if (digest) sha.update(buffer.data(), got.count);
        bytes += got.count;
    }
    return digest ? sha.finish_hex() : std::string("-");
}

// The whole path into a fresh cache folder; false on any failure.
bool download_into_cache(HttpClient& http, const std::string& url, const std::string& sha, uint64_t size,
                         const std::wstring& folder) {
    auto cache = open_blob_cache(folder, win_cache_file_system());
    if (!cache) return false;
    MediaResource resource;
    resource.mimeType = "video/mp4";
    resource.sha256 = sha;
    resource.sizeBytes = size;
    resource.url = url;
    auto writer = begin_blob(**cache, BlobRef{sha, size, ReleaseMediaKind::Video});
    if (!writer) return false;
    if (!download_media_resource(http, resource, *writer, nullptr, kTimeouts, Stop())) return false;
    return static_cast<bool>(commit_blob(*writer));
}

}  // namespace

int main() {
    const auto service = qz::manager::test::ReleaseService::from_environment();
    WinHttpClient http;
    std::printf("release_download_bench: downloads from the local release service over TLS (Wine)\n");
    const double peak_start = peak_working_set_mib();
    double peak_after[2] = {};
    int round = 0;
    for (const uint64_t size : {10 * kMiB, 100 * kMiB}) {
        const std::string url = "https://" + service.downloads_host() + "/bench/" + std::to_string(size);
        uint64_t bytes = 0;
        const std::string sha = read_and_drop(http, url, bytes, true);  // warms the service's bytes up too
        if (sha.empty() || bytes != size) {
            std::printf("  the service did not send %llu bytes\n", static_cast<unsigned long long>(size));
            return 1;
        }
        double raw = 1e9, whole = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto start = Clock::now();
            read_and_drop(http, url, bytes, false);
            raw = std::min(raw, seconds_since(start));
            const std::wstring folder =
                fresh_bench_folder(L"download-bench", std::to_wstring(size) + L"-" + std::to_wstring(i));
            start = Clock::now();
            if (!download_into_cache(http, url, sha, size, folder)) {
                std::printf("  the download into the cache failed\n");
                return 1;
            }
            whole = std::min(whole, seconds_since(start));
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                DeleteFileW(entry.path().wstring().c_str());
            RemoveDirectoryW(folder.c_str());
        }
        const double mib = static_cast<double>(size) / kMiB;
        std::printf("  %5.0f MiB  raw read (TLS, dropped)                        %6.2f s  %7.1f MiB/s\n", mib, raw,
                    mib / raw);
        std::printf("  %5.0f MiB  whole path (TLS, count, SHA-256, cache, commit) %6.2f s  %7.1f MiB/s  (%.0f %%)\n",
                    mib, whole, mib / whole, 100.0 * raw / whole);
        peak_after[round++] = peak_working_set_mib();
    }
    std::printf("  peak working set: %.1f MiB at start, %.1f MiB after 10 MiB, %.1f MiB after 100 MiB\n", peak_start,
                peak_after[0], peak_after[1]);
    return 0;
}
