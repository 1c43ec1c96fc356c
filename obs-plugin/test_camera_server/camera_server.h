#pragma once
// The test camera server: the Media Foundation camera server's side of the
// camera pipe, played as the plug-in expects it. It serves the pipe (owner
// LocalSystem) to one client at a time; answers a hello with a reply, the
// control block "<base>.Control" and the ring of three named textures
// "<base>.Texture.<k>" (made by the test's RingKeeper, camera_server_ring.h);
// watches the session's named stop event; and answers a goodbye. What it
// sees goes into the test's report (camera_server_report.h). Owner of the
// pipe and the session's control block. Test-only: a service in svchost.
#include <windows.h>

namespace camera_server {

// Serves until `stop` is set.
void serve(HANDLE stop);

}  // namespace camera_server
