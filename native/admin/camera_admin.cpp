#include "native/admin/camera_admin.h"

#include "native/admin/instance_admin.h"
#include "native/admin/admin_platform_win.h"
#include "native/admin/registry_store_win.h"
#include "channel/settings/camera_class_ids.h"

#include <dshow.h>

namespace qz::admin {
namespace {

std::u16string utf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

CameraClassTexts camera_class_texts() {
    CameraClassTexts texts;
    for (uint32_t i = 0; i < 4; ++i) texts.cameras[i] = utf16(clsid_text(CameraClassIds[i]));
    texts.videoInputCategory = utf16(clsid_text(CLSID_VideoInputDeviceCategory));
    return texts;
}

}  // namespace

uint32_t administer_cameras(uint32_t op, uint32_t camera, int32_t flag, const wchar_t* name) {
    WinRegistryStore store;
    WinAdminPlatform platform;
    InstanceAdmin admin(store, platform, camera_class_texts());
    return admin.run(op, camera, flag, reinterpret_cast<const char16_t*>(name));
}

}  // namespace qz::admin
