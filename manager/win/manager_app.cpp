#include "manager/win/manager_app.h"

#include "manager/core/app_identity.h"
#include "manager/core/control_texts.h"
#include "manager/core/shell_commands.h"
#include "manager/core/wide_text.h"
#include "manager/release_content/media/release_media_scheme.h"
#include "manager/release_content/session/content_command_table.h"
#include "manager/release_content/session/release_manifest_fetch.h"
#include "manager/software_update/update_command_table.h"
#include "manager/win/release_content_visibility.h"
#include "manager/win/stderr_line.h"

#include <vector>

namespace qz::manager {
namespace {

// The page cannot answer (it failed to load, or its renderer is gone): the
// close request is confirmed natively instead.
constexpr wchar_t kNativeCloseText[] = L"管理器页面没有响应。要停止全部本地媒体并退出管理器吗？";

}  // namespace

void show_startup_failure() { MessageBoxW(nullptr, kStartupFailureText, kProductName, MB_ICONINFORMATION | MB_OK); }

ManagerApp::ManagerApp(AssetStore assets, ReleaseSettings settings)
    : assets_(std::move(assets)), settings_(std::move(settings)) {
    add_shell_commands(router_, *this);
    const content::SpawnTask spawn = [this](std::function<void()> task) {
        pool_.submit(std::move(task));
        return true;
    };
    content::add_release_content_commands(router_, contentCommands_, spawn);
    update::UpdateCheckContext check{contentEnvironment_.http(), settings_,
                                     content::blocking_runner(contentEnvironment_),
                                     [this](const content::ReleaseOutcome& outcome) {
                                         content::apply_release_refresh(content_, contentEnvironment_, outcome);
                                     },
                                     unix_seconds_now};
    update::UpdateCommandContext commands{{std::move(check), contentEnvironment_.cache_files(), native_camera_usage},
                                          installPlatform_,
                                          [this]() -> std::optional<std::wstring> {
                                              if (!settings_.folders.updates.empty())
                                                  return widen(settings_.folders.updates);
                                              const auto base = local_data_folder();
                                              if (!base) return std::nullopt;
                                              return *base + L"\\updates";
                                          },
                                          [this]() -> std::optional<uintptr_t> {
                                              const HWND main = window_.handle();
                                              if (!main) return std::nullopt;
                                              return reinterpret_cast<uintptr_t>(main);
                                          }};
    update::add_software_update_commands(router_, updates_, std::move(commands), spawn);
}

int ManagerApp::run() {
    switch (guard_.claim([this](std::wstring, std::wstring) { ui_.post([this] { on_second_instance(); }); })) {
        case SingleInstance::Outcome::HandedOver: return 0;
        case SingleInstance::Outcome::Failed: show_startup_failure(); return 0;
        case SingleInstance::Outcome::First: break;
    }
    std::string error;
    if (!ui_.create() || !create_main_window(error)) {
        if (!error.empty()) write_stderr_line("Manager start: " + error);
        show_startup_failure();
        return 0;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The loop has ended: nothing waits for the pool or the control host.
    if (web_) web_->close();
    return 0;
}

bool ManagerApp::create_main_window(std::string& error) {
    if (window_.exists()) return true;
    MainWindow::Events events;
    events.closeRequested = [this] {
        content::notify_release_content_hidden(content_);
        on_close_request();
    };
    events.destroyed = [this] {
        content::notify_release_content_hidden(content_);
        contentEnvironment_.set_main_window(nullptr);
        icons_.remove(kMainWindowLabel);
        if (web_) web_->close();
        // Ends the process once "main" is gone (only after the shutdown).
        end_event_loop();
    };
    events.dpiChanged = [this] {
        const std::string failure = apply_window_icons(window_.handle(), kMainWindowLabel, icons_, stores_);
        if (!failure.empty()) write_stderr_line("Window DPI icon: " + failure);
    };
    events.resized = [this](const RECT& client) {
        if (web_) web_->resize(client);
    };
    if (!window_.create(kMainWindowTitle, std::move(events))) {
        error = "window \"main\": " + std::to_string(GetLastError());
        return false;
    }
    web_ = make_web_host();
    WebHostCallbacks callbacks;
    callbacks.message = [this](std::string json) { on_page_message(json); };
    callbacks.failed = [this](std::string text) {
        ui_.post([this, text] {
            write_stderr_line("Manager web view: " + text);
            show_startup_failure();
            end_event_loop();
        });
    };
    callbacks.post_to_ui = [this](std::function<void()> task) { return ui_.post(std::move(task)); };
    callbacks.media = [this](SchemeRequest request, SchemeResponder respond) {
        on_media_request(std::move(request), std::move(respond));
    };
    if (!web_->start(window_.handle(), assets_, std::move(callbacks), error)) return false;
    RECT client{};
    GetClientRect(window_.handle(), &client);
    web_->resize(client);

    // Release content's visibility subclass, installed from the UI queue.
    const HWND main = window_.handle();
    contentEnvironment_.set_main_window(main);
    const bool queued = ui_.post([this, main] {
        install_release_content_visibility(main, content_, [this](bool visible) {
            emit("release-content-visibility", Json{{"visible", visible}});
        });
    });
    if (!queued) {
        error = "window \"main\": the visibility subclass cannot be queued";
        return false;
    }

    const std::string iconFailure = apply_window_icons(window_.handle(), kMainWindowLabel, icons_, stores_);
    if (!iconFailure.empty()) write_stderr_line("Manager window icon: " + iconFailure);
    window_.show_and_focus();

    if (!trayCreated_) {
        const std::string trayFailure =
            tray_.create(default_tray_texts(), [this](TrayIcon::Item item) { on_tray_item(item); });
        if (!trayFailure.empty()) {
            error = trayFailure;
            return false;
        }
        trayCreated_ = true;
    }
    return true;
}

void ManagerApp::show_main_window() { window_.show_and_focus(); }

void ManagerApp::on_second_instance() {
    std::string error;
    if (!create_main_window(error)) {
        show_startup_failure();
        return;
    }
    show_main_window();
}

void ManagerApp::on_tray_item(TrayIcon::Item item) {
    show_main_window();
    if (item == TrayIcon::Item::Exit) ask_page_to_close();
}

void ManagerApp::on_close_request() {
    if (backend_.shut_down()) {
        DestroyWindow(window_.handle());
        return;
    }
    ask_page_to_close();
}

void ManagerApp::ask_page_to_close() {
    if (web_ && web_->page_alive()) {
        emit(kCloseRequestEvent);
        return;
    }
    confirm_exit_natively();
}

void ManagerApp::confirm_exit_natively() {
    if (MessageBoxW(window_.handle(), kNativeCloseText, kProductName, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    // Nothing to shut down when no control host was ever started.
    if (!backend_.started()) {
        end_event_loop();
        return;
    }
    const Json request = Json{{"op", "shutdown"},
                              {"stopMedia", true},
                              {"owner", reinterpret_cast<uintptr_t>(window_.handle())},
                              {"ownerPid", GetCurrentProcessId()}};
    pool_.submit([this, request] {
        try {
            backend_.run(platform_, request);  // a refusal shows in finish_exit's answer
        } catch (...) {
        }
        ui_.post([this] {
            if (const auto refusal = backend_.exit_refusal()) {
                MessageBoxW(window_.handle(), widen(*refusal).c_str(), kProductName, MB_ICONINFORMATION | MB_OK);
                return;
            }
            end_event_loop();
        });
    });
}

void ManagerApp::emit(std::string_view event, const Json& payload) {
    if (web_) web_->post(event_message(event, payload));
}

void ManagerApp::post_event(std::string event, Json payload) {
    ui_.post([this, event = std::move(event), payload = std::move(payload)] { emit(event, payload); });
}

void ManagerApp::on_media_request(SchemeRequest request, SchemeResponder respond) {
    content::MediaRequest media;
    media.windowLabel = kMainWindowLabel;
    media.method = std::move(request.method);
    media.uri = std::move(request.uri);
    for (auto& [name, value] : request.headers) media.headers.push_back({std::move(name), std::move(value)});
    media.hasBody = request.hasBody;
    content::release_media_protocol(
        content_, web_ ? web_->page_origin() : std::string(), content::blocking_runner(contentEnvironment_), media,
        [respond](content::MediaResponse answer) {
            respond(SchemeResponse{answer.status, std::move(answer.headers), std::move(answer.body)});
        });
}

void ManagerApp::end_event_loop() { PostQuitMessage(0); }

void ManagerApp::on_page_message(const std::string& json) {
    const BridgeMessage message = parse_bridge_message(json);
    if (const auto* invoke = std::get_if<InvokeMessage>(&message)) {
        const uint64_t id = invoke->id;
        Respond respond = [this, id](CommandResult result) {
            ui_.post([this, id, result = std::move(result)] {
                if (web_) web_->post(reply_message(id, result));
            });
        };
        router_.dispatch(invoke->command, CommandCall{kMainWindowLabel, invoke->args}, std::move(respond));
    } else if (const auto* window = std::get_if<WindowMessage>(&message)) {
        on_window_message(*window);
    }
}

void ManagerApp::on_window_message(const WindowMessage& message) {
    switch (message.op) {
        case WindowOp::Hide: window_.hide(); break;
        case WindowOp::SetTitle:
            if (message.value.is_string()) {
                const std::wstring title = widen(message.value.get<std::string>());
                SetWindowTextW(window_.handle(), title.c_str());
                // The relaunch name follows the title.
                set_taskbar_identity(window_.handle(), title.c_str(), stores_);
            }
            break;
        case WindowOp::SetTheme:
            window_.set_theme(message.value.is_string() ? message.value.get<std::string>() : std::string());
            break;
    }
    if (web_) web_->post(reply_message(message.id, CommandResult::success()));
}

void ManagerApp::control(const CommandCall& call, Respond respond) {
    const HWND main = window_.handle();
    std::optional<uint64_t> owner;
    if (main) owner = reinterpret_cast<uintptr_t>(main);
    auto prepared = prepare_control_request(call, owner, GetCurrentProcessId());
    if (auto* refusal = std::get_if<std::string>(&prepared)) {
        respond(CommandResult::failure(*refusal));
        return;
    }
    pool_.submit([this, request = std::get<Json>(std::move(prepared)), respond = std::move(respond)] {
        CommandResult result;
        try {
            ControlOutcome outcome = backend_.run(platform_, request);
            result =
                outcome ? CommandResult::success(std::move(*outcome.reply)) : CommandResult::failure(outcome.error);
        } catch (...) {
            result = CommandResult::failure(kTaskAbortedText);
        }
        respond(std::move(result));
    });
}

void ManagerApp::set_ui_language(const CommandCall& call, Respond respond) {
    const auto texts = tray_texts_for(call);
    if (!texts) {
        respond(CommandResult::failure(kUiLanguageInvalidText));
        return;
    }
    const std::string failure = tray_.set_texts(*texts);
    respond(failure.empty() ? CommandResult::success() : CommandResult::failure(failure));
}

void ManagerApp::finish_exit(const CommandCall&, Respond respond) {
    if (const auto refusal = backend_.exit_refusal()) {
        respond(CommandResult::failure(*refusal));
        return;
    }
    end_event_loop();
}

}  // namespace qz::manager
