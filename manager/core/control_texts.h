/*
 * Holds the fixed texts that the request checks, the connection and the exit question return as
 * their errors. They are handed on as they stand, and the front end finds its translation by them,
 * so a changed wording has to be changed in that table as well.
 */
#pragma once
// User texts of the `control` command and of the exit, as the front end
// receives them (its native-message table translates them).
namespace qz::manager {

inline constexpr char kWindowNotAllowedText[] = "不允许此窗口控制设备。";
// Also the answer when the request is absent or no object, not just when it exceeds the byte
// limit.
inline constexpr char kRequestTooLargeText[] = "管理请求过大或无效。";
inline constexpr char kRequestInvalidText[] = "请求无效。";
inline constexpr char kMissingOpText[] = "缺少管理命令。";
inline constexpr char kUnsupportedOpText[] = "不支持此管理命令。";
inline constexpr char kBadSlotText[] = "摄像头实例无效。";
inline constexpr char kWindowUnavailableText[] = "管理器窗口不可用。";
inline constexpr char kTaskAbortedText[] = "管理任务异常结束。";
inline constexpr char kChannelUnavailableText[] = "控制通道不可用。";
inline constexpr char kNoExecutableText[] = "无法定位管理器。";
inline constexpr char kNoFolderText[] = "安装目录无效。";
inline constexpr char kStartFailedText[] = "原生控制服务启动失败，请检查安装是否完整。";
inline constexpr char kStatusChannelText[] = "状态通道不可用。";
inline constexpr char kStateUnreadableText[] = "无法读取控制服务状态。";
inline constexpr char kOtherManagerText[] = "另一版管理器正在运行，请先退出旧版管理器。";
inline constexpr char kHostExitedText[] = "原生控制服务已退出。请关闭并重新打开管理器，媒体不会自动启动。";
inline constexpr char kEncodeFailedText[] = "请求编码失败。";
// Also given to later requests on a broken connection whose host still runs.
inline constexpr char kWriteFailedText[] = "控制服务连接中断，请重新打开管理器。";
inline constexpr char kReplyTooLongText[] = "控制服务返回了无效状态。";
// Used when the output ends but the host's exit is not seen within the wait.
inline constexpr char kOutputEndedText[] = "控制服务已退出；请确认没有运行旧版管理器。";
inline constexpr char kReadFailedText[] = "状态读取失败。";
inline constexpr char kReplyNotJsonText[] = "控制服务状态格式无效。";
inline constexpr char kLogPathMissingText[] = "日志目录不可用。";
inline constexpr char kLogOpenFailedText[] = "无法打开日志目录。";

// finish_exit
inline constexpr char kExitBusyText[] = "控制服务仍在处理操作，请稍候。";
inline constexpr char kExitStateUnknownText[] = "无法确认控制服务状态。";
// Given for a host that still runs, without asking whether it plays media.
inline constexpr char kExitMediaRunningText[] = "请先确认停止本地媒体。";

// set_ui_language
inline constexpr char kUiLanguageInvalidText[] = "Invalid UI language request";

}  // namespace qz::manager
