#pragma once
// User texts of the control line protocol.
#include <cstddef>

namespace qz::control {

inline constexpr size_t kMaxOpUnits = 32;

inline constexpr char kRequestFormatText[] = "请求格式无效。";
inline constexpr char kUnsupportedText[] = "不支持此管理命令。";
inline constexpr char kLogFolderText[] = "无法打开日志目录。";
inline constexpr char kPickParametersText[] = "选择参数无效。";
inline constexpr char kEnableFirstText[] = "请先启用此摄像头实例。";
inline constexpr char kAlreadyPlayingText[] = "此实例已启动本地媒体。";
inline constexpr char kStopBeforeEditText[] = "请先停止输出，再修改播放设置。";
inline constexpr char kOrientationExpiredText[] = "方向确认已失效，请刷新。";
inline constexpr char kMediaStillPlayingText[] = "本地媒体仍在输出，请确认停止后退出。";
inline constexpr char kApplyingDeviceText[] = "正在应用设备设置，请稍后退出。";
// After an accepted "shutdown" nothing new is started: the control service
// is leaving the manager (the manager's own text for a lost connection).
inline constexpr char kShuttingDownText[] = "控制服务连接中断，请重新打开管理器。";

}  // namespace qz::control
