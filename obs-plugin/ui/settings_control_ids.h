#pragma once
// The settings dialog's control ids: how the dialog finds its controls,
// and how a test presses them. Save and Cancel are the dialog's own OK (1)
// and Cancel (2).
struct SettingsControlId {
    enum : int {
        Save = 1,
        Cancel = 2,
        OutputTypeLabel = 1000,
        OutputType = 1001,
        SourceLabel = 1002,
        Source = 1003,
        SourceHint = 1004,
        TransportLabel = 1005,
        Transport = 1006,
        TargetsLabel = 1007,
        FirstTarget = 1011,  // camera index i: FirstTarget + i
        TargetsHint = 1015,
        AutoStart = 1020,
        Status = 1030,
        StartStop = 1031,
    };
};
