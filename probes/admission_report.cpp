/*
 * Turns a report into the yes-or-no answer and its one JSON line; the line takes canUpdate from
 * can_update, so the two agree.
 */
#include "probes/admission_report.h"

namespace qz {

bool can_update(const AdmissionReport& report) {
    if (!report.known) return false;
    for (const CameraUse& c : report.cameras)
        if (c.consumers != 0 || c.inputActive) return false;
    return true;
}

std::string admission_json(const AdmissionReport& report) {
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    std::string out = "{\"cameras\":";
    // When known is false the cameras are written as null, so counts left in the report don't get
    // out.
    if (report.known) {
        out += '[';
        for (size_t n = 0; n < report.cameras.size(); ++n) {
            if (n != 0) out += ',';
            out += "{\"consumers\":" + std::to_string(report.cameras[n].consumers) +
                   ",\"inputActive\":" + flag(report.cameras[n].inputActive) + '}';
        }
        out += ']';
    } else {
        out += "null";
    }
    // The std::string makes the first + a string concatenation, since two character pointers can't
    // be added.
    out += std::string(",\"canUpdate\":") + flag(can_update(report)) + ",\"known\":" + flag(report.known) +
           ",\"networkRequests\":0}\n";
    return out;
}

}  // namespace qz
