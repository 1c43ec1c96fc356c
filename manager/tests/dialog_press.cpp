// qz_dialog_press: presses OK or Cancel of a dialog that another process
// of the session shows, found by its title, for the page flows, which run
// outside Windows. With a name, it is typed into the dialog's first edit
// box first.
//   qz_dialog_press <title> ok|cancel [name]
// Exit code 0: pressed and closed; 1: no such dialog within 15 s; 2: still
// open after the press (then cancelled); 3: usage.
#include "testkit/dialog_presser.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3 || (std::wcscmp(argv[2], L"ok") != 0 && std::wcscmp(argv[2], L"cancel") != 0)) {
        std::fwprintf(stderr, L"usage: qz_dialog_press <title> ok|cancel [name]\n");
        return 3;
    }
    testkit::DialogPresser presser(argv[1], std::wcscmp(argv[2], L"ok") == 0 ? IDOK : IDCANCEL, 15000,
                                   argc > 3 ? argv[3] : L"");
    if (!presser.pressed()) return 1;
    return presser.stuck() ? 2 : 0;
}
