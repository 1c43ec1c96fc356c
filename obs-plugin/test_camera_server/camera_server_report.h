#pragma once
// What the test camera server tells the test that runs it: the mapping
// "Global\QZTest.CameraServer.Report", which the test creates and keeps
// (so it outlives the server's restarts) and the server fills when it
// finds it. The server writes every counter with qz::shared_store or
// shared_add, the test reads them with shared_load. Test-only.
#include <cstdint>

namespace camera_server {

inline constexpr wchar_t kReportName[] = L"Global\\QZTest.CameraServer.Report";
inline constexpr uint32_t kReportMagic = 0x53435451;  // "QTCS", written by the test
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
    uint32_t helloPid;       // the last hello's process
    uint32_t width;
    uint32_t height;
    int64_t qpcFrequency;
    int64_t stopSeenQpc;  // the session's named stop event first seen set
    int64_t goodbyeQpc;   // the goodbye read
    ReportSlot slots[3];
    uint8_t row[kMaxRowBytes];  // row `sampleRow` of the last frame taken
};

}  // namespace camera_server
