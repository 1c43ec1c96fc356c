#pragma once
// Where the administration writes, below HKEY_LOCAL_MACHINE (64-bit view):
// the cameras' class keys and capture-device entries in either registry
// view, and the settings key. Pure (also in the host build): the braced
// class identifiers come from the one camera class table.
#include <array>
#include <cstdint>
#include <string>

namespace qz::admin {

enum class RegistryView { Bits64, Bits32 };
inline constexpr RegistryView kViews[] = {RegistryView::Bits64, RegistryView::Bits32};

inline constexpr char16_t kSettingsPath[] = u"SOFTWARE\\QZLAB\\QZ RIVU";

struct CameraClassTexts {
    std::array<std::u16string, 4> cameras;  // "{…}" of camera index 0..3
    std::u16string videoInputCategory;      // "{860BB310-5D01-11D0-BD3B-00A0C911CE86}"
};

class RegistryPlaces {
public:
    explicit RegistryPlaces(CameraClassTexts classes) : classes_(std::move(classes)) {}

    const std::u16string& class_text(uint32_t camera) const { return classes_.cameras[camera]; }
    // SOFTWARE\Classes\[WOW6432Node\]CLSID\{camera}
    std::u16string class_key(RegistryView view, uint32_t camera) const;
    // … \InprocServer32
    std::u16string server_key(RegistryView view, uint32_t camera) const;
    // SOFTWARE\Classes\[WOW6432Node\]CLSID\{category}\Instance\{camera}
    std::u16string device_entry(RegistryView view, uint32_t camera) const;
    // "RegistrationFilterData64" / "RegistrationFilterData32"
    static const char16_t* filter_data_cache(RegistryView view);

private:
    static std::u16string clsid_root(RegistryView view);
    CameraClassTexts classes_;
};

}  // namespace qz::admin
