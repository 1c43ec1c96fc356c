// The update's figures against the local release service (run beside it by
// run-with-release-service.sh), under Wine over TLS: the update check's
// round trip (GET, body, signature check) beside the service's bare echo
// of a 16-byte body; a 200 MiB installer download with its size and
// SHA-256 checks into a new file beside the same bytes read and dropped
// (the raw send rate as WinHTTP receives it); the process's peak working
// set after downloads of 10 MiB and 200 MiB.
#include "manager/release_content/blob_cache/win_cache_files.h"
#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/http/win_http_client.h"
#include "manager/software_update/update_download.h"
#include "manager/tests/release_service/bench_figures.h"
#include "manager/tests/release_service/release_service_client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace qz;
using Clock = qz::manager::test::BenchClock;
using qz::manager::test::fresh_bench_folder;
using qz::manager::test::kMiB;
using qz::manager::test::peak_working_set_mib;
using qz::manager::test::seconds_since;

const content::HttpTimeouts kTimeouts{std::chrono::seconds(10), std::chrono::seconds(10), std::chrono::seconds(300)};

// GET through one 64 KiB buffer, bytes dropped; the count, 0 on failure.
uint64_t read_and_drop(content::HttpClient& http, const std::string& url) {
    auto response = http.get({url, "*/*"}, kTimeouts);
    if (!response || response->status != 200) return 0;
    // The one buffer is reused for the whole body, so memory use does not grow with the size of
    // the download and the raw reads barely touch the peak figure.
    std::vector<char> buffer(content::kBodyChunk);
    uint64_t bytes = 0;
    for (;;) {
        const content::BodyRead got = response->body->read(buffer.data(), buffer.size());
        // Failure is tested before the count, because a count of 0 is taken as the end of the
        // body. A transfer that breaks off thus returns 0 and not a partial count.
        if (got.failure) return 0;
        if (got.count == 0) return bytes;
        bytes += got.count;
    }
}

// Sorts its own copy, so the caller's samples keep their order. It needs at least one sample; with
// 21 it takes index 10, the middle one, and turns seconds into milliseconds.
double median_ms(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2] * 1000.0;
}

// Deletes the files directly inside and then the folder, which Windows removes only when it is
// empty. The error_code overload makes a folder that cannot be opened count as empty instead of
// throwing.
void remove_folder(const std::wstring& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        DeleteFileW(entry.path().wstring().c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

// Each failed step prints its reason and ends the run with 1, so a printed median or rate comes
// only from rounds that all succeeded.
int main() {
    const auto service = manager::test::ReleaseService::from_environment();
    const manager::ReleaseSettings settings = service.settings();
    content::WinHttpClient http;
    update::UpdateCheckContext check{
        http, settings,
        [](std::function<void()> job) {
            std::thread(std::move(job)).detach();
            return true;
        },
        [](const content::ReleaseOutcome&) {},
        [] {
            const auto since = std::chrono::system_clock::now().time_since_epoch();
            return std::optional<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
        }};
    // The usage callback ignores its argument and answers success with a default CameraUsage, so
    // no real camera state enters the measurement.
    const update::UpdateWork work{check, content::win_cache_file_system(), [](uint32_t, update::CameraUsage& out) {
                                      out = {};
                                      return true;
                                  }};
    std::printf("software_update_bench: the local release service over TLS (Wine)\n");

    // Written before the first check, so that the service has a release to answer with.
    service.write_scenario({{"release", {{"version", "1.3.0"}, {"buildRevision", 2}}}});
    const std::string echo = "https://" + service.downloads_host() + "/bench/16";
    std::vector<double> checks, echoes;
    // Echo and check alternate, so a drift in the machine's load reaches both series alike. The
    // odd count gives the median a single middle sample, and a slow first round does not shift it
    // much.
    for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        if (read_and_drop(http, echo) != 16) {
            std::printf("  the service's echo failed\n");
            return 1;
        }
        echoes.push_back(seconds_since(start));
        start = Clock::now();
        if (!update::check_for_update(check)) {
            std::printf("  the update check failed\n");
            return 1;
        }
        checks.push_back(seconds_since(start));
    }
    std::printf("  update check round trip  median %6.2f ms   service echo (16 bytes)  median %6.2f ms\n",
                median_ms(checks), median_ms(echoes));

    const double peak_start = peak_working_set_mib();
    // The smaller size has to come first: a process's peak working set never falls, so after 200
    // MiB the figure for 10 MiB could no longer be seen.
    for (const uint64_t size : {10 * kMiB, 200 * kMiB}) {
        service.write_scenario({{"release", {{"version", "1.3.0"}, {"buildRevision", 2}}},
                                {"installer", {{"size", size}, {"seed", "bench"}}}});
        // A new state for each size, filled by the check; the re-check and the download below look
        // the file up in it by its id.
        update::UpdateState state;
        const auto checked = update::run_update_check(state, check);
        if (!checked) {
            std::printf("  the check failed: %s\n", std::string(update::update_error_text(checked.error())).c_str());
            return 1;
        }
        const auto fileId = (*checked)["release"]["fileId"].get<std::string>();
        const auto fileName = (*checked)["release"]["fileName"].get<std::string>();
        const std::string url = "https://" + service.downloads_host() + "/releases/rivu/" + fileId + "/" + fileName;
        read_and_drop(http, url);  // warms the service's bytes up
        // Start values far above any real time, so the first round replaces them. Keeping the
        // fastest of three rounds leaves out delays caused by other work on the machine.
        double raw = 1e9, whole = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto start = Clock::now();
            if (read_and_drop(http, url) != size) {
                std::printf("  the raw read failed\n");
                return 1;
            }
            raw = std::min(raw, seconds_since(start));
            // Size and round number make the folder name different for each download, so every
            // round writes a new file.
            const std::wstring folder =
                fresh_bench_folder(L"update-bench", std::to_wstring(size) + L"-" + std::to_wstring(i));
            // The download re-checks the release first: timed apart.
            const auto recheck = Clock::now();
            // A true result here means an error. The dereference relies on the check above having
            // put this file's release into `state`.
            if (update::recheck_release(check, *update::release_for_file(state, fileId, settings.running))) {
                std::printf("  the re-check failed\n");
                return 1;
            }
            const double recheck_s = seconds_since(recheck);
            start = Clock::now();
            const auto done = update::run_update_download(state, work, fileId, folder);
            if (!done) {
                std::printf("  the download failed: %s\n",
                            std::string(update::update_error_text(done.error())).c_str());
                return 1;
            }
            // The re-check inside the download was not timed itself, so the one just measured
            // stands in for it: 2.50 s in all with a re-check of 0.10 s counts as 2.40 s.
            whole = std::min(whole, seconds_since(start) - recheck_s);
            // Runs outside the timed span and frees the disk space before the next round.
            remove_folder(folder);
        }
        const double mib = static_cast<double>(size) / kMiB;
        std::printf("  %4.0f MiB  raw read (TLS, dropped)                           %6.2f s  %7.1f MiB/s\n", mib, raw,
                    mib / raw);
        // The percentage is the download's speed relative to the raw read: 2.0 s raw against 2.5 s
        // for the download prints 80 %, the rest being the cost of hashing, writing and flushing.
        std::printf("  %4.0f MiB  download (TLS, count, SHA-256, file, flush)       %6.2f s  %7.1f MiB/s  (%.0f %%)\n",
                    mib, whole, mib / whole, 100.0 * raw / whole);
        std::printf("  %4.0f MiB  peak working set %.1f MiB (at start %.1f MiB)\n", mib, peak_working_set_mib(),
                    peak_start);
    }
    return 0;
}
