#pragma once
// Resource id of the standby logo (a 1053 × 282 RGBA PNG, type RT_RCDATA).
#define QZ_STANDBY_LOGO_RESOURCE 101
