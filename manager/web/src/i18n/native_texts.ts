// The texts that the control host, the native library and the manager's
// commands send in Chinese ("error", "message", "notice", "decoder",
// "configError", "operationError"), with their English forms. Keys are the
// senders' exact words; a key with %1..%4 is a pattern, each place matching
// a part that is translated on its own. Patterns are tried in this order,
// the first that matches the whole text winning.
// tests/native_table.test.mjs checks that every Chinese text of the senders'
// sources is a key here or a literal piece of a pattern.

export const nativeTexts: Record<string, string> = {
  // The manager's control connection and exit.
  '不允许此窗口控制设备。': 'This window may not control the devices.',
  '管理请求过大或无效。': 'The management request is too large or invalid.',
  '请求无效。': 'The request is invalid.',
  '缺少管理命令。': 'The management command is missing.',
  '不支持此管理命令。': 'This management command is not supported.',
  '摄像头实例无效。': 'Invalid camera instance.',
  '管理器窗口不可用。': 'The manager window is unavailable.',
  '管理任务异常结束。': 'The management task ended abnormally.',
  '控制通道不可用。': 'The control channel is unavailable.',
  '无法定位管理器。': 'The manager cannot be located.',
  '安装目录无效。': 'The installation folder is invalid.',
  '原生控制服务启动失败，请检查安装是否完整。': 'The control service failed to start. Check that the installation is complete.',
  '状态通道不可用。': 'The status channel is unavailable.',
  '无法读取控制服务状态。': 'The control service state cannot be read.',
  '另一版管理器正在运行，请先退出旧版管理器。': 'Another version of the manager is running. Exit the old manager first.',
  '原生控制服务已退出。请关闭并重新打开管理器，媒体不会自动启动。':
    'The control service has exited. Close and reopen the manager; media will not start by itself.',
  '请求编码失败。': 'The request could not be encoded.',
  '控制服务连接中断，请重新打开管理器。': 'The control service disconnected. Reopen the manager.',
  '控制服务返回了无效状态。': 'The control service returned an invalid state.',
  '控制服务已退出；请确认没有运行旧版管理器。': 'The control service has exited; make sure no old manager is running.',
  '状态读取失败。': 'Reading the state failed.',
  '控制服务状态格式无效。': 'The control service state is malformed.',
  '日志目录不可用。': 'The log folder is unavailable.',
  '无法打开日志目录。': 'The log folder cannot be opened.',
  '控制服务仍在处理操作，请稍候。': 'The control service is still working. Wait a moment.',
  '无法确认控制服务状态。': 'The control service state cannot be confirmed.',
  '请先确认停止本地媒体。': 'Confirm stopping local media first.',

  // The control host's replies.
  '请求格式无效。': 'The request format is invalid.',
  '操作未完成，请重试。': 'The operation failed. Try again.',
  '选择参数无效。': 'Invalid picker parameters.',
  '请先启用此摄像头实例。': 'Enable this camera instance first.',
  '此实例已启动本地媒体。': 'This instance has already started local media.',
  '请先停止输出，再修改播放设置。': 'Stop the output before changing the playback settings.',
  '素材设置无效。': 'Invalid media settings.',
  '方向确认已失效，请刷新。': 'The orientation confirmation has expired. Refresh.',
  '本地媒体仍在输出，请确认停止后退出。': 'Local media is still playing; confirm stopping it before exiting.',
  '正在应用设备设置，请稍后退出。': 'Device settings are being applied; exit later.',
  '控制服务正在退出，请重新打开管理器。': 'The control service is exiting. Reopen the manager.',

  // Paths and the file-input settings file.
  '请粘贴、拖入或浏览选择一个图片、视频或文件夹。': 'Paste, drop or browse for one picture, video or folder.',
  '一次只能输入一个文件或文件夹路径。': 'Enter only one file or folder path at a time.',
  '请选择本机磁盘中的完整路径，不支持网址、网络路径或命令。':
    'Choose a full path on a local disk; web addresses, network paths and commands are not supported.',
  '路径不存在，请检查地址或重新选择。': 'The path does not exist. Check it or choose again.',
  '无法读取此路径，请检查文件权限。': 'This path cannot be read. Check the file permissions.',
  '不支持此文件类型。请选择 PNG、JPG、BMP 图片，或采用 H.264/H.265 编码的 MP4、MOV、M4V、MKV 视频；不会执行程序或脚本。':
    'Unsupported file type. Choose a PNG, JPG or BMP picture, or an MP4, MOV, M4V or MKV video in H.264/H.265; programs and scripts are never run.',
  '文件仍在写入或无法读取，请稍后重试。': 'The file is still being written or cannot be read. Try again later.',
  '媒体配置读取失败，请保留原文件并检查访问权限。':
    'The media settings could not be read. Keep the file and check its access rights.',
  '媒体配置损坏，未覆盖原文件。': 'The media settings are damaged; the file was not overwritten.',
  '媒体配置来自较新版本，未覆盖原文件。': 'The media settings come from a newer version; the file was not overwritten.',
  '部分媒体配置无效，请检查后保存。': 'Some media settings are invalid. Check them and save.',
  '配置未能保存，请检查用户目录权限并重试。当前更改只保留在内存中。':
    'The settings could not be saved. Check the user folder’s permissions and try again. The changes are kept in memory only.',
  '文件夹不存在或无法读取，请重新选择。': 'The folder does not exist or cannot be read. Choose again.',
  '文件夹媒体文件超过 10000 个，请拆分文件夹。': 'The folder holds more than 10000 media files. Split it.',
  '文件夹中没有支持的图片或视频。图片支持 PNG、JPG、BMP；视频支持 MP4、MOV、M4V、MKV（H.264/H.265）；不扫描子文件夹。':
    'The folder holds no supported picture or video. Pictures: PNG, JPG, BMP; videos: MP4, MOV, M4V, MKV (H.264/H.265); subfolders are not scanned.',
  '文件夹中同时有图片和视频，请分开放入不同文件夹。':
    'The folder holds both pictures and videos. Put them in separate folders.',

  // The playback worker's status.
  '无法启动本地媒体输出，请重试。': 'Local media output could not start. Try again.',
  '已取消启动，请调整素材或旋转设置。': 'Start cancelled. Adjust the media or the rotation.',
  正在输出: 'Playing',
  '暂无可用素材，等待文件夹更新…': 'No media available yet; waiting for the folder to change…',
  '视频没有可读取的画面。': 'The video has no readable frames.',
  '视频时间戳无效。': 'Invalid video timestamps.',
  '摄像头实例已停用，请先在管理器中启用。': 'The camera instance is disabled. Enable it in the manager first.',
  '请选择可读取的图片或视频文件。': 'Choose a readable picture or video file.',
  已停止文件输入: 'Local media stopped',
  '静态图片 · GPU 共享纹理': 'Still picture · GPU shared texture',
  'FFmpeg · D3D11 硬件解码 · GPU 色彩转换': 'FFmpeg · D3D11 hardware decoding · GPU colour conversion',
  'FFmpeg · 软件解码 · SDR 色彩转换': 'FFmpeg · software decoding · SDR colour conversion',

  // Camera administration.
  '请等待当前设备操作完成。': 'Wait for the current device operation to finish.',
  '设备参数无效。名称须为 1–64 个字符，不能含首尾空格。':
    'Invalid device parameters. A name has 1–64 characters, without leading or trailing blanks.',
  '没有修改权限，请允许管理员确认。': 'No permission to change the settings. Allow the administrator prompt.',
  '名称已被其他实例使用。': 'Another instance already uses this name.',
  '设备参数无效，未更改设置。': 'Invalid device parameters; nothing was changed.',
  '实例正在使用，请停止输入并关闭全部接收端后重试。':
    'The instance is in use. Stop its input and close every receiver, then try again.',
  '已取消管理员确认，未更改设置。': 'The administrator prompt was cancelled; nothing was changed.',

  // The native library: media sessions, pictures, videos, the file picker.
  '输出规格无效，请重新选择。': 'Invalid output format. Choose again.',
  '实例正在应用设置，请稍后再试。': 'The instance is applying settings. Try again later.',
  '实例已有输入源，请先停止外部输入。': 'The instance already has an input. Stop the external input first.',
  '无法标记本地媒体占用，请重试。': 'Could not mark the instance as used by local media. Try again.',
  '无法确认媒体输入状态，请重试。': 'Could not confirm the media input state. Try again.',
  '无法公布本地媒体的输出规格，请重试。': 'Could not announce the local media output format. Try again.',
  '无法创建实例共享通道。': 'Could not create the instance’s shared channel.',
  图片尺寸过大: 'The picture is too large',
  '图片色彩配置数量异常。': 'The picture has too many colour profiles.',
  '图片色彩配置已改变。': 'The picture’s colour profiles changed.',
  '视频路径无效。': 'Invalid video path.',
  '内置播放仅支持 H.264/H.265 SDR 视频。请转换素材，或通过 OBS 输入。':
    'Built-in playback supports only H.264/H.265 SDR video. Convert the media, or feed it through OBS.',
  '该视频编码暂不受支持，请转换为 H.264 或 HEVC SDR。': 'This video codec is not supported. Convert it to H.264 or HEVC SDR.',
  '视频尺寸不受支持。': 'Unsupported video dimensions.',
  '暂不支持 HDR / BT.2020 视频，请先转为 SDR Rec.709。': 'HDR / BT.2020 video is not supported. Convert it to SDR Rec.709 first.',
  '视频旋转信息无效。': 'Invalid video rotation.',
  '视频旋转信息不受支持。': 'Unsupported video rotation.',
  '视频包含隔行画面，请先转为逐行视频。': 'The video is interlaced. Convert it to progressive first.',
  '视频中途改变尺寸，暂不支持此文件。': 'The video changes dimensions partway. This file is not supported.',
  '视频包含尚未应用的裁切信息，请先转换视频。': 'The video carries cropping that is not applied. Convert the video first.',
  '视频色彩矩阵不受支持，请转为 SDR Rec.709。': 'Unsupported video colour matrix. Convert it to SDR Rec.709.',
  '视频解码排空状态无效。': 'Invalid video decoder drain state.',
  '无法初始化视频像素转换。': 'Could not initialise video pixel conversion.',
  '视频像素转换未完成。': 'Video pixel conversion did not finish.',
  '管理器窗口已关闭，请重新打开后选择文件。': 'The manager window has closed. Reopen it to choose a file.',
  '无法打开系统选择窗口，可直接粘贴或拖入路径。': 'The system dialog cannot be opened. Paste or drop a path instead.',
  '系统选择器不可用，可直接粘贴或拖入路径。': 'The system picker is unavailable. Paste or drop a path instead.',
  '未能读取所选路径，请重试。': 'The chosen path could not be read. Try again.',

  // Step names inside "<step> 失败（0x…）…" and "<step>: <library text>".
  创建共享纹理: 'Create shared texture',
  创建共享锁: 'Create shared lock',
  获取共享纹理: 'Open shared texture',
  获取共享句柄: 'Get shared handle',
  获取共享帧锁: 'Acquire shared frame lock',
  发布共享帧: 'Publish shared frame',
  '初始化 D3D11': 'Initialise D3D11',
  初始化解码线程保护: 'Initialise decoder thread protection',
  '初始化 GPU 视频设备': 'Initialise GPU video device',
  '初始化 GPU 视频上下文': 'Initialise GPU video context',
  创建输出画布: 'Create output canvas',
  创建画布清除视图: 'Create canvas clear view',
  更新输出画布: 'Update output canvas',
  查询输出适配器: 'Query output adapter',
  初始化视频缩放: 'Initialise video scaling',
  初始化视频转换: 'Initialise video conversion',
  初始化视频输出: 'Initialise video output',
  设置视频旋转: 'Set video rotation',
  创建偏移画布: 'Create offset canvas',
  创建偏移视图: 'Create offset view',
  创建视频帧视图: 'Create video frame view',
  创建软件解码上传纹理: 'Create software decoding upload texture',
  转换视频帧: 'Convert video frame',
  打开视频: 'Open video',
  读取视频信息: 'Read video information',
  选择视频流: 'Choose video stream',
  初始化解码参数: 'Initialise decoder parameters',
  启动视频解码: 'Start video decoding',
  解码视频帧: 'Decode video frame',
  排空视频解码: 'Drain video decoding',
  读取视频数据: 'Read video data',
  提交视频数据: 'Submit video data',
  软件解码回退定位: 'Seek for the software decoding fallback',
  设置视频色彩范围: 'Set video colour range',

  // Patterns.
  '操作未完成（%1），请重试。': 'Operation incomplete (%1). Try again.',
  '文件输入失败：%1': 'Local media failed: %1',
  '%1 失败（0x%2）。请检查媒体格式或显卡驱动。': '%1 failed (0x%2). Check the media format or graphics driver.',
  '图片无法读取：%1（%2）': 'Could not read image: %1 (%2)',
  '正在检查素材方向（%1 / %2）…': 'Checking media orientation (%1 / %2)…',
  '视频中途改变尺寸或格式（%1 × %2 → %3 × %4），暂不支持此文件。':
    'The video changes dimensions or format (%1 × %2 → %3 × %4). This file is not supported.',
  '发现 %1 个方向不匹配的素材，等待确认。': 'Found %1 files whose orientation differs from the output; waiting for confirmation.',
  '文件仍在写入或无法读取，请稍后重试：%1': 'The file is still being written or cannot be read. Try again later: %1',
  '已跳过不可读取的素材：%1': 'Skipped unreadable media: %1',
  '忽略 %1 个不同类型文件，请勿混放图片和视频。': 'Ignored %1 files of the other kind; do not mix pictures and videos.',
  '%1 个文件尚未稳定可读，等待后续检查。': '%1 files are not stable and readable yet; checking again later.',
  // The orientation notice follows the folder notice, or stands alone.
  '%1 该素材方向与输出不同，按比例显示。': '%1 This media’s orientation differs from the output; it is shown to scale.',
  // A library's own text after the step that called it; tried last.
  '%1: %2': '%1: %2',
};
