#pragma once
// The media session's own refusals, UTF-8, passed to the caller verbatim.
namespace qz::media_text {

inline constexpr char kInvalidLayout[] = "输出规格无效，请重新选择。";
inline constexpr char kApplyingSettings[] = "实例正在应用设置，请稍后再试。";
inline constexpr char kNotEnabled[] = "请先启用此摄像头实例。";
inline constexpr char kHasInput[] = "实例已有输入源，请先停止外部输入。";
inline constexpr char kMarkFailed[] = "无法标记本地媒体占用，请重试。";
inline constexpr char kPresenceFailed[] = "无法确认媒体输入状态，请重试。";
inline constexpr char kHeaderFailed[] = "无法公布本地媒体的输出规格，请重试。";
inline constexpr char kChannelFailed[] = "无法创建实例共享通道。";

}  // namespace qz::media_text
