#pragma once
// The manager's application: the managed states (Backend, WindowIcons, the
// tray), window "main" with its web host, the router of the page's
// commands and the events sent to it, the confirmed exit. Everything here
// runs on the UI thread except the control requests, which run in the
// blocking pool and hand their replies back to it.
#include "manager/core/asset_pack.h"
#include "manager/core/backend.h"
#include "manager/core/bridge_message.h"
#include "manager/core/command_router.h"
#include "manager/web_host/web_host.h"
#include "manager/win/blocking_pool.h"
#include "manager/win/control_host_process.h"
#include "manager/win/main_window.h"
#include "manager/win/single_instance.h"
#include "manager/win/tray_icon.h"
#include "manager/win/ui_dispatcher.h"
#include "manager/win/window_icons_win.h"

#include <memory>

namespace qz::manager {

class ManagerApp : public ShellCommands {
public:
    explicit ManagerApp(AssetStore assets);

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
    void emit(const char* event);
    void end_event_loop();

    AssetStore assets_;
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
    CommandRouter router_;
};

// MessageBoxW without owner: the start-up failure.
void show_startup_failure();

}  // namespace qz::manager
