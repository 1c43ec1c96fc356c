#pragma once
// Resource ids of QZVCAMManager.exe (manager/assets/manager.rc.in): the
// icon group 32512 (app_identity.h), the asset pack and the tray image.
#define QZ_ASSET_PACK_RESOURCE 201
#define QZ_TRAY_IMAGE_RESOURCE 202

namespace qz::manager {

inline constexpr int kAssetPackResource = QZ_ASSET_PACK_RESOURCE;
inline constexpr int kTrayImageResource = QZ_TRAY_IMAGE_RESOURCE;

}  // namespace qz::manager
