#pragma once
// The plug-in's one way into OBS Studio's plug-in API. Windows and
// Direct3D headers come first: included before them, the OBS headers'
// SIMD aliases clash with the intrinsics that windows.h brings in. Then
// libobs and the front-end API (Debian's libobs-dev, version 29 headers),
// then the calls of OBS 30 and later that those headers lack: the module
// runs in OBS Studio 30 or later for Windows.
//
// Only the plain C part of the API is used: OBS for Windows is built with
// another compiler, so its C++ (Qt) objects cannot be reached from here.
// Strings that libobs allocates are freed with bfree; no C++ exception
// may cross back into OBS.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <obs-module.h>
#include <obs-frontend-api.h>

extern "C" {
// OBS 30: called on the graphics thread after the main texture is rendered.
EXPORT void obs_add_main_rendered_callback(void (*rendered)(void* param), void* param);
EXPORT void obs_remove_main_rendered_callback(void (*rendered)(void* param), void* param);
// OBS 29.1: sources by their lasting identity.
EXPORT obs_source_t* obs_get_source_by_uuid(const char* uuid);
EXPORT const char* obs_source_get_uuid(const obs_source_t* source);
}

// The libobs version the module reports (obs_module_ver): 32.0.4.
inline constexpr uint32_t kModuleApiVersion = 0x20000004;
