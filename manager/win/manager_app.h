#pragma once
// The manager's application: the managed states (Backend, the update
// state, release content's state, WindowIcons, the tray), window "main"
// with its web host and its visibility subclass, the router of the page's
// commands and the events sent to it, the release-media scheme, the
// confirmed exit. Everything here runs on the UI thread except the control
// requests and release content's and the update's tasks, which run in the
// blocking pool and hand their answers back to it.
#include "manager/core/asset_pack.h"
#include "manager/core/backend.h"
#include "manager/core/bridge_message.h"
#include "manager/core/command_router.h"
#include "manager/release_content/session/content_commands.h"
#include "manager/release_content/session/release_content_state.h"
#include "manager/release_settings/release_settings.h"
#include "manager/software_update/update_state.h"
#include "manager/web_host/web_host.h"
#include "manager/win/blocking_pool.h"
#include "manager/win/content_environment_win.h"
#include "manager/win/control_host_process.h"
#include "manager/win/main_window.h"
#include "manager/win/single_instance.h"
#include "manager/win/tray_icon.h"
#include "manager/win/ui_dispatcher.h"
#include "manager/win/update_hand_off_win.h"
#include "manager/win/window_icons_win.h"

#include <memory>

namespace qz::manager {

class ManagerApp : public ShellCommands {
public:
    ManagerApp(AssetStore assets, ReleaseSettings settings);

    // Claims the single instance, builds window "main" and the tray and
    // runs the message loop; the process exit code.
    int run();

    // ShellCommands
    void control(const CommandCall& call, Respond respond) override;
    void set_ui_language(const CommandCall& call, Respond respond) override;
    void finish_exit(const CommandCall& call, Respond respond) override;

private:
    bool create_main_window(std::string& error);
    void show_main_window();
    void on_second_instance();
    void on_tray_item(TrayIcon::Item item);
    void on_close_request();
    void ask_page_to_close();
    void confirm_exit_natively();
    void on_page_message(const std::string& json);
    void on_window_message(const WindowMessage& message);
    // On the UI thread.
    void emit(std::string_view event, const Json& payload = nullptr);
    // From any thread.
    void post_event(std::string event, Json payload);
    void on_media_request(SchemeRequest request, SchemeResponder respond);
    void end_event_loop();

    AssetStore assets_;
    ReleaseSettings settings_;
    Backend backend_;
    WinControlPlatform platform_;
    BlockingPool pool_;
    UiDispatcher ui_;
    SingleInstance guard_;
    WinWindowIcons icons_;
    PropertyStoreSource stores_ = shell_property_stores();
    MainWindow window_;
    std::unique_ptr<WebHost> web_;
    TrayIcon tray_;
    bool trayCreated_ = false;
    update::UpdateState updates_;
    WinInstallPlatform installPlatform_{backend_, [this] { return ui_.post([this] { end_event_loop(); }); }};
    content::ReleaseContentState content_;
    WinContentEnvironment contentEnvironment_{settings_, pool_, updates_, [this](std::string event, Json payload) {
                                                  post_event(std::move(event), std::move(payload));
                                              }};
    content::ReleaseContentCommands contentCommands_{content_, contentEnvironment_};
    CommandRouter router_;
};

// MessageBoxW without owner: the start-up failure.
void show_startup_failure();

}  // namespace qz::manager
