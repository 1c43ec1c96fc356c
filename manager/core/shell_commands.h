#pragma once
// The argument rules of the shell's commands, apart from what they do:
// `control`'s window check and request checks, and `set_ui_language`'s
// texts of the tray.
#include "manager/core/command_router.h"

#include <optional>
#include <string>
#include <variant>

namespace qz::manager {

// `control`, steps 1 to 7: the request to send, with "owner" and
// "ownerPid" set, or the refusal text. `owner` is the handle of window
// "main", none when it cannot be had.
std::variant<Json, std::string> prepare_control_request(const CommandCall& call, std::optional<uint64_t> owner,
                                                        uint32_t pid);

struct TrayTexts {
    std::wstring open;
    std::wstring exit;
    std::wstring tooltip;
};

// The tray's texts in the language of `set_ui_language`'s call, or none
// when the call is refused ("Invalid UI language request").
std::optional<TrayTexts> tray_texts_for(const CommandCall& call);

// The tray's texts at start.
TrayTexts default_tray_texts();

}  // namespace qz::manager
