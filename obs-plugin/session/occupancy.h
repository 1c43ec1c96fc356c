#pragma once
// Whether another producer holds a camera, and the texts that say who.
// Snapshots without locks (the start takes the management gates first).
#include <cstdint>
#include <functional>
#include <string>

using TextLookup = std::function<std::string(const char* key)>;

// instance_busy: the camera's ActiveProducer event exists, a header of it
// names a live producer, or someone holds its producer lease.
bool instance_busy(uint32_t index);

// occupied_text: who holds the first busy camera of `mask` (locale texts
// "Occupied.LocalMedia", "Occupied.Detail", "Occupied.UnknownProducer").
std::string occupied_text(uint32_t mask, const TextLookup& text);

// The display name of camera `index` in UTF-8, as the registry gives it.
std::string camera_display_name(uint32_t index);

// selected_device_names: the display names of `mask`'s cameras, ", " between.
std::string selected_device_names(uint32_t mask);

std::string utf8(const std::wstring& text);
