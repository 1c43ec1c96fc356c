#pragma once
// The update admission check: which processes are registered in the machine
// presence, for every camera and both roles. Every uncertainty gives an
// unknown report, never a free system.
#include "probes/admission_report.h"
#include "probes/probe_arguments.h"

namespace qz {

// Walks every process's presence markers (the caller holds the admission
// gate). known = false when any registrant cannot be identified.
AdmissionReport scan_machine_presence();

// Take: tries the admission gate once (0 ms) and scans while holding it.
// Reserved: only verifies that someone else holds the gate, then scans.
AdmissionReport check_update_admission(GateMode mode);

}  // namespace qz
