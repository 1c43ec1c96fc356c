#pragma once
// What the test camera server and the test that runs it share: the mapping
// "Global\QZTest.CameraServer.Report", which the test creates and keeps
// (so it outlives the server's restarts) and the server fills when it
// finds it; and the ring request. Wine gives a service no display and so
// no Direct3D: the server asks the test's RingKeeper for each session's
// ring (event "...RingWanted") and waits for it ("...RingReady"). Every
// field is written with qz::shared_store or shared_add and read with
// shared_load. Test-only.
#include "obs-plugin/native_mf/native_mf_message.h"

#include <cstdint>

namespace camera_server {

inline constexpr wchar_t kReportName[] = L"Global\\QZTest.CameraServer.Report";
inline constexpr wchar_t kRingWantedName[] = L"Global\\QZTest.CameraServer.RingWanted";  // auto reset
inline constexpr wchar_t kRingReadyName[] = L"Global\\QZTest.CameraServer.RingReady";    // auto reset
inline constexpr uint32_t kReportMagic = 0x53435451;                                     // "QTCS", written by the test
inline constexpr uint32_t kMaxRowBytes = 8192 * 4;

struct ReportSlot {
    uint64_t frames;           // taken from this ring slot (key 1)
    uint64_t lastSequence;     // the control block's sequence of the last one
    uint64_t lastTimestampNs;  // and its timestamp
    uint64_t notRising;        // frames whose sequence or timestamp was not above the slot's last
};

struct Report {
    uint32_t magic;          // by the test
    uint32_t sampleRow;      // by the test: the row of each frame copied to `row`
    uint32_t serverPid;      // the serving process (svchost.exe)
    uint32_t connections;    // pipe clients accepted
    uint32_t hellos;         // well-formed hellos answered with a reply
    uint32_t badHellos;      // anything else as a first message
    uint32_t goodbyes;       // the session's reply with kind Goodbye
    uint32_t otherMessages;  // anything else after the reply
    uint32_t sessionsEnded;  // clients gone or said goodbye
    uint32_t failedStep;     // the last session that could not be opened: 1 control block, 3 ring, 4 reply
    uint32_t ringRequests;   // by the server: rings asked for
    uint32_t ringsMade;      // by the keeper: rings made (equal to ringRequests when the last one was)
    qz_rivu::native_mf::SessionGuid ringGuid;  // by the server: the session whose ring is wanted
    uint32_t helloPid;                         // the last hello's process
    uint32_t width;                            // the last hello's size, also the wanted ring's
    uint32_t height;
    int64_t qpcFrequency;
    int64_t stopSeenQpc;  // the session's named stop event first seen set
    int64_t goodbyeQpc;   // the goodbye read
    ReportSlot slots[3];
    uint8_t row[kMaxRowBytes];  // row `sampleRow` of the last frame taken
};

}  // namespace camera_server
