#pragma once
// Texts a playback worker shows in its status ("message", "decoder",
// "notice").
namespace qz::control {

inline constexpr char kCheckingPrefix[] = "正在检查素材方向（";
inline constexpr char kCheckingSuffix[] = "）…";
inline constexpr char kMismatchPrefix[] = "发现 ";
inline constexpr char kMismatchSuffix[] = " 个方向不匹配的素材，等待确认。";
inline constexpr char kStartCancelledText[] = "已取消启动，请调整素材或旋转设置。";
inline constexpr char kFileBusyPrefix[] = "文件仍在写入或无法读取，请稍后重试：";
inline constexpr char kPlayingText[] = "正在输出";
inline constexpr char kNoMaterialText[] = "暂无可用素材，等待文件夹更新…";
inline constexpr char kNoFrameText[] = "视频没有可读取的画面。";
inline constexpr char kBadTimestampsText[] = "视频时间戳无效。";
inline constexpr char kCameraDisabledText[] = "摄像头实例已停用，请先在管理器中启用。";
inline constexpr char kChooseReadableFileText[] = "请选择可读取的图片或视频文件。";
inline constexpr char kStoppedText[] = "已停止文件输入";
// A worker that failed inside (an exception): the prefix before its
// message, or the text for one without a message.
inline constexpr char kWorkerFailedPrefix[] = "文件输入失败：";
inline constexpr char kWorkerFailedText[] = "操作未完成，请重试。";

inline constexpr char kPictureDecoder[] = "静态图片 · GPU 共享纹理";
inline constexpr char kHardwareDecoder[] = "FFmpeg · D3D11 硬件解码 · GPU 色彩转换";
inline constexpr char kSoftwareDecoder[] = "FFmpeg · 软件解码 · SDR 色彩转换";

// The leading space separates it from text placed before it.
inline constexpr char kOrientationNotice[] = " 该素材方向与输出不同，按比例显示。";

}  // namespace qz::control
