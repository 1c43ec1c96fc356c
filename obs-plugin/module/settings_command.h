#pragma once
// show_output_settings: the Tools-menu entry's command. Opens the settings
// dialog over OBS's main window with the current settings (locked while
// the output runs); on Save keeps the dialog's choices and writes
// "settings.json". User-interface thread.
void show_output_settings(void*) noexcept;
