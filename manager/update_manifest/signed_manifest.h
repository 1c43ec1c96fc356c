#pragma once
// The releases endpoint's answer: a compact JWS (protected header, claims,
// Ed25519 signature) whose claims carry the manifest of the Windows
// release. verify_signed_manifest turns it into one verified release or one
// code; nothing of a refused answer is kept. Pure; any thread.
#include "manager/release_settings/release_settings.h"
#include "manager/update_manifest/update_error.h"
#include "manager/update_manifest/update_release.h"

#include <cstdint>
#include <string_view>

namespace qz::update {

inline constexpr size_t kMaxAnswerBytes = 131'072;
inline constexpr size_t kMaxSignedManifestBytes = 65'536;

// What the answer is checked against: the trust anchors and the hosts of
// the deployment.
struct ManifestCheck {
    const manager::ManifestTrust& trust;
    const manager::ReleaseHosts& hosts;
};

// UPDATE_MANIFEST_INVALID or UPDATE_NOT_PUBLISHED on failure; `now` is the
// wall clock in Unix seconds.
UpdateResult<UpdateRelease> verify_signed_manifest(std::string_view body, uint64_t now, const ManifestCheck& check);

}  // namespace qz::update
