// Verifying one releases-endpoint answer (a realistic manifest with notes
// and a content catalog): JSON, PEM key, base64url, Ed25519, claims and the
// release rules; and the Ed25519 check alone beside it.
#include "manager/update_manifest/ed25519.h"
#include "manager/update_manifest/tests/manifest_fixture.h"

#include <chrono>
#include <cstdio>

using namespace qz::update;

int main() {
    Json windows = test::windows_release();
    windows["releaseNotes"]["zh-CN"] = std::string(3000, 'n');
    windows["releaseNotes"]["en"] = std::string(2000, 'n');
    const std::string body = test::answer(test::header_json(), test::claims_json(test::kNow, windows));
    const auto key = parse_ed25519_public_key_pem(test::test_key().pem());
    const std::string message(600, 'm'), signature = test::test_key().sign(message);
    if (!key || !test::verify(body)) return 1;

    constexpr int kRounds = 2000;
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    int ok = 0;
    for (int i = 0; i < kRounds; ++i) ok += test::verify(body).ok();
    const double manifest_us = std::chrono::duration<double, std::micro>(clock::now() - start).count() / kRounds;
    start = clock::now();
    for (int i = 0; i < kRounds; ++i) ok += verify_ed25519(*key, message, signature);
    const double signature_us = std::chrono::duration<double, std::micro>(clock::now() - start).count() / kRounds;
    std::printf("verify one signed manifest (%zu-byte answer): %.1f us; the Ed25519 check alone: %.1f us (%d ok)\n",
                body.size(), manifest_us, signature_us, ok);
    return 0;
}
