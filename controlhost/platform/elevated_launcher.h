#pragma once
// Starting this program's own executable elevated (the "runas" verb) for a
// camera administration run, and watching that run end. The Windows
// program uses elevated_launcher_win.cpp; tests script a fake, because
// cancelled and refused elevation cannot be produced under Wine.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qz::control {

// A started elevated run; closing it closes the process handle.
class ElevatedProcess {
public:
    virtual ~ElevatedProcess() = default;
    // nullopt while the run goes on (a zero wait), then its exit code.
    virtual std::optional<uint32_t> exit_code() = 0;
};

class ElevatedLauncher {
public:
    struct Started {
        enum class Result {
            Started,          // the process exists
            NoProcessHandle,  // the shell reported success without a process
            NoExecutable,     // the program's own path could not be found
            Failed,           // `error`: the Windows error (1223: the prompt was cancelled)
        } result = Result::Failed;
        uint32_t error = 0;
        std::unique_ptr<ElevatedProcess> process;
    };

    virtual ~ElevatedLauncher() = default;
    // Starts the own executable with `parameters`, hidden, and returns once
    // the process exists or the elevation was refused. The consent prompt
    // is owned by `ownerWindow` when that is a window of process `ownerPid`.
    virtual Started start(const std::u16string& parameters, uint64_t ownerWindow, uint32_t ownerPid) = 0;
};

}  // namespace qz::control
