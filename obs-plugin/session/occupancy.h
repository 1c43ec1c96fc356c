#pragma once
// Whether another producer holds a camera, and the texts that say who.
// Snapshots without locks (the start takes the management gates first).
#include "obs-plugin/core/locale_text.h"

#include <cstdint>
#include <string>

// How a test treats the file input's producer lease. Probe: take it for
// an instant (only under the camera's management gate, which a file input
// takes before its lease). Event: the file input's "FileProducer" event
// stands for it, for tests without the gate (load, the status line's
// 250 ms poll), which must never hold the lease: a file input starting at
// that instant would fail to take it.
enum class LeaseTest { Probe, Event };

// instance_busy: the camera's ActiveProducer event exists, a header of it
// names a live producer, or the file input holds it.
bool instance_busy(uint32_t index, LeaseTest lease = LeaseTest::Probe);

// occupied_text: who holds the first busy camera of `mask` (locale texts
// "Occupied.LocalMedia", "Occupied.Detail", "Occupied.UnknownProducer").
std::string occupied_text(uint32_t mask, const TextLookup& text, LeaseTest lease = LeaseTest::Probe);

// The display names of `mask`'s busy cameras, ", " between.
std::string busy_device_names(uint32_t mask, LeaseTest lease);

// The display name of camera `index` in UTF-8, as the registry gives it.
std::string camera_display_name(uint32_t index);

// selected_device_names: the display names of `mask`'s cameras, ", " between.
std::string selected_device_names(uint32_t mask);
