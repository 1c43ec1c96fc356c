/*
 * Holds the fixed texts that the video code reports, whole refusals first and then the step names
 * put in front of FFmpeg's own error text. As arrays with static storage they can be passed on as
 * plain Refusal pointers with no owner.
 */
#pragma once
// The video source's refusals, UTF-8, passed to the caller verbatim.
namespace qz::video_text {

inline constexpr char kInvalidPath[] = "视频路径无效。";
inline constexpr char kUnsupportedCodec[] = "内置播放仅支持 H.264/H.265 SDR 视频。请转换素材，或通过 OBS 输入。";
inline constexpr char kNoDecoder[] = "该视频编码暂不受支持，请转换为 H.264 或 HEVC SDR。";
// Covers sides below 1 as well as those above kMaxVideoSide.
inline constexpr char kUnsupportedSize[] = "视频尺寸不受支持。";
inline constexpr char kHdr[] = "暂不支持 HDR / BT.2020 视频，请先转为 SDR Rec.709。";
// For matrix data too short to read; the next text is for a readable matrix that is mirrored, flat
// or not a quarter turn.
inline constexpr char kInvalidRotation[] = "视频旋转信息无效。";
inline constexpr char kUnsupportedRotation[] = "视频旋转信息不受支持。";
inline constexpr char kInterlaced[] = "视频包含隔行画面，请先转为逐行视频。";
inline constexpr char kSizeChanged[] = "视频中途改变尺寸，暂不支持此文件。";
// Used when crop remains that neither the decoder applied nor the source rectangle can take up.
inline constexpr char kPendingCrop[] = "视频包含尚未应用的裁切信息，请先转换视频。";
inline constexpr char kUnsupportedMatrix[] = "视频色彩矩阵不受支持，请转为 SDR Rec.709。";
inline constexpr char kInvalidDrain[] = "视频解码排空状态无效。";
inline constexpr char kNoVideo[] = "No video";
inline constexpr char kNoPixelConversion[] = "无法初始化视频像素转换。";
inline constexpr char kPixelConversionIncomplete[] = "视频像素转换未完成。";

// Step names of failed FFmpeg calls ("<step>: <FFmpeg's text>").
inline constexpr char kStepOpen[] = "打开视频";
inline constexpr char kStepStreamInfo[] = "读取视频信息";
inline constexpr char kStepChooseStream[] = "选择视频流";
inline constexpr char kStepDecoderParameters[] = "初始化解码参数";
inline constexpr char kStepStartDecoder[] = "启动视频解码";
inline constexpr char kStepDecodeFrame[] = "解码视频帧";
inline constexpr char kStepDrain[] = "排空视频解码";
inline constexpr char kStepReadData[] = "读取视频数据";
inline constexpr char kStepSubmitData[] = "提交视频数据";
inline constexpr char kStepFallbackSeek[] = "软件解码回退定位";
inline constexpr char kStepColourRange[] = "设置视频色彩范围";

}  // namespace qz::video_text
