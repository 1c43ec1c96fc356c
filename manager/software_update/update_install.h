#pragma once
// The hand-off to the installer: the downloaded file verified again and
// kept open (read, share read only) until the elevated start has returned,
// so that nothing can change it in between; no camera in use and no local
// media running; the control host stopped; the manager ended.
#include "manager/software_update/update_work.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qz::update {

// The control connection with its lock held (the install holds it from its
// snapshot to its shutdown, so that no other control request runs between).
class HeldControl {
public:
    virtual ~HeldControl() = default;
    // A control host was started in this manager's lifetime.
    virtual bool host_started() const = 0;
    // One request line and its reply, or the connection's user text.
    virtual content::Result<Json, std::string> exchange(const Json& request) = 0;
    // Sets the connection's shutDown flag: window "main" may now close.
    virtual void mark_shut_down() = 0;
};

class InstallPlatform {
public:
    virtual ~InstallPlatform() = default;
    // None when the connection's lock is poisoned.
    virtual std::unique_ptr<HeldControl> lock_control() = 0;
    // ShellExecuteW with the verb "runas", no working folder, shown
    // normally: its result (32 or less: not started, refused elevation
    // included).
    virtual intptr_t launch_elevated(uintptr_t owner, const std::wstring& path, const std::wstring& parameters) = 0;
    virtual uint32_t process_id() const = 0;
    // Asks the application to exit with 0; ends the process with 0 when the
    // request cannot reach the event loop.
    virtual void exit_manager() = 0;
};

// "/MANAGERUPDATE=1 /MANAGERPID=<pid> /NOCLOSEAPPLICATIONS
// /NORESTARTAPPLICATIONS /NORESTART".
std::wstring hand_off_parameters(uint32_t pid);

// Done (the manager is ending), or the rejection text: an update code or
// the control connection's user text.
using InstallResult = content::Result<content::Ok, std::string>;

// `run_update_install`, with `owner` the window handle of "main".
InstallResult run_update_install(UpdateState& state, const UpdateWork& work, InstallPlatform& platform,
                                 const std::string& file_id, uintptr_t owner);

}  // namespace qz::update
