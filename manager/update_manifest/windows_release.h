#pragma once
// The manifest payload's Windows release object, read into a release
// record: its members in their fixed order, the installer description and
// the code-signature statement.
#include "manager/release_settings/release_settings.h"
#include "manager/update_manifest/update_error.h"
#include "manager/update_manifest/update_release.h"

namespace qz::update {

// A "windows" value whose status is not "PUBLISHED" (or that is no object)
// gives UPDATE_NOT_PUBLISHED; any other failure UPDATE_MANIFEST_INVALID.
UpdateResult<UpdateRelease> read_windows_release(const Json* windows, const manager::ReleaseHosts& hosts);

// A UUID as text: 32 hexadecimal digits of either case, bare or grouped
// 8-4-4-4-12, optionally braced or as "urn:uuid:".
bool is_uuid_text(std::string_view text);

// "QZ-RIVU-<version>-Windows-Installer", then ".exe" or "-r<digits>.exe".
bool is_installer_file_name(std::string_view name, std::string_view version);

}  // namespace qz::update
