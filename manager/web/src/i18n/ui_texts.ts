// The front end's own texts, written in Chinese in the pages, with their
// English forms. Texts joined with numbers or names carry their blanks in
// English ("已启用" + 2 + " / 4" reads "Enabled 2 / 4").

export const uiTexts: Record<string, string> = {
  // The frame.
  栖岚摄像头管理器: 'QZ RIVU Manager',
  摄像头: 'Cameras',
  设置: 'Settings',
  关闭提示: 'Dismiss',
  '摄像头状态暂不可用，设置仍可使用。': 'Camera status is unavailable; settings still work.',
  重试连接: 'Retry connection',
  '正在连接摄像头管理服务…': 'Connecting to the camera service…',

  // The camera list.
  摄像头实例: 'Camera instances',
  已启用: 'Enabled ',
  输入状态: 'Input',
  接收状态: 'Receivers',
  操作: 'Actions',
  '实例 {0}{1}': 'Instance {0}{1}',
  ' · 未启用': ' · Disabled',
  使用中不可停用: 'In use; cannot be disabled',
  管理此实例的可见性: 'Manage this instance’s visibility',
  '处理中…': 'Working…',
  停用: 'Disable',
  启用: 'Enable',
  管理: 'Manage',
  '外部画面不依赖管理器运行。停用会从设备列表隐藏该实例；部分接收软件需要刷新列表或重新打开。':
    'External input does not need the manager. Disabling hides the instance from device lists; some receiving apps need to refresh their list or reopen.',

  // Input status and receivers.
  未启用: 'Disabled',
  正在停止: 'Stopping',
  '本地媒体 ·': 'Local media · ',
  '本地媒体 · 等待接收': 'Local media · waiting for a receiver',
  本地媒体输出中: 'Local media playing',
  外部画面输入中: 'External input',
  等待输入: 'Waiting for input',
  空闲: 'Idle',
  '{0} 个应用': '{0} apps',
  接收中: 'Receiving',
  正在使用此摄像头: 'Using this camera',
  进程: 'Process ',
  路连接: ' connections',
  '已检测到接收端，应用信息暂不可用。': 'A receiver was detected; its application is not known yet.',

  // The instance page.
  全部摄像头: 'All cameras',
  实例: 'Instance ',
  当前状态: 'Current state',
  输入: 'Input',
  接收应用: 'Receiving apps',
  设备名称: 'Device name',
  在接收软件中显示的名称: 'The name receiving apps show',
  '此实例正在使用，停止输入并关闭全部接收端后才可改名。':
    'This instance is in use. Stop its input and close every receiver to rename it.',
  '保存后，部分应用需要重新打开设备列表。': 'After saving, some apps need to reopen their device list.',
  保存名称: 'Save name',
  本地媒体: 'Local media',
  '临时播放图片或视频到这个摄像头。未启动时，由 OBS 等外部软件提供画面。':
    'Play pictures or videos into this camera for a while. When not started, external software such as OBS provides the picture.',
  管理本地媒体: 'Manage local media',
  实例管理: 'Instance',

  // The dialogs.
  关闭管理器: 'Close the manager',
  '本地媒体仍在输出。可保留在后台，或停止全部本地媒体后退出。':
    'Local media is still playing. Keep the manager in the background, or stop all local media and exit.',
  '退出不会停止 OBS 等外部软件的画面。': 'Exiting does not stop the picture of external software such as OBS.',
  '请先等待设备设置完成。': 'Wait for the device settings to finish first.',
  取消: 'Cancel',
  保留后台: 'Keep in background',
  停止并退出: 'Stop and exit',
  退出: 'Exit',
  更改尚未保存: 'Changes not saved',
  '留在此页等待画面调整完成或保存设置，也可放弃未应用的更改后离开。已应用的画面调整不受影响。':
    'Stay on this page until the picture adjustment finishes or the settings are saved, or discard the changes not applied yet and leave. Adjustments already applied are kept.',
  留在此页: 'Stay on this page',
  放弃并离开: 'Discard and leave',

  // The local media page.
  '快速播放图片或视频，不输出音频。': 'Play a picture or video quickly; no audio is sent.',
  '请先启用此实例。': 'Enable this instance first.',
  开始输出: 'Start output',
  停止输出: 'Stop output',
  日志: 'Logs',
  '正在停止…': 'Stopping…',
  '等待接收应用，素材暂不播放。': 'Waiting for a receiving app; the media is paused.',
  '尚未启动，配置会保留。': 'Not started; the settings are kept.',
  '随机模式在每次点击“开始输出”时抽取一次。': 'Random mode draws a file each time “Start output” is clicked.',
  '没有接收端时暂停播放；重新接收后继续。': 'Playback pauses with no receiver and resumes when one receives again.',
  尚未保存: 'Not saved',
  配置已保存: 'Settings saved',
  播放设置: 'Playback',
  停止输出后可修改: 'Editable after the output stops',
  输入路径: 'Input path',
  '粘贴 Windows“复制文件地址”的带引号路径，或拖入一个文件 / 文件夹。':
    'Paste a quoted path from Windows “Copy as path”, or drop a file or folder here.',
  '图片、视频或纯图片 / 纯视频文件夹': 'A picture, a video, or a folder of only pictures or only videos',
  '浏览…': 'Browse…',
  '选择文件…': 'Choose a file…',
  '选择文件夹…': 'Choose a folder…',
  播放方式: 'Playback mode',
  单个文件循环: 'Loop one file',
  整个文件夹顺序循环: 'Loop the folder in order',
  每次开始输出随机选一个文件循环: 'Loop a random file, drawn at each start',
  输出分辨率: 'Output size',
  帧率: 'Frame rate',
  '图片停留时间（秒 / 张）': 'Picture duration (seconds each)',
  保存设置: 'Save settings',
  '文件夹不能混放图片与视频。': 'A folder cannot mix pictures and videos.',
  画面调整: 'Placement',
  '正在应用…': 'Applying…',
  画面调整已保存: 'Placement saved',
  尚未应用: 'Not applied',
  输出中也可调整: 'Adjustable while playing',
  '画面调整未保存，请重试。': 'The placement was not saved. Try again.',
  重试调整: 'Retry placement',
  顺时针旋转: 'Rotate clockwise',
  '{0} 位移': '{0} offset',
  '{0} 位移像素': '{0} offset in pixels',
  画面居中: 'Center the picture',
  'X 向右，Y 向下；超出画布会裁切。改变旋转会重置位移。':
    'X runs right, Y down; what leaves the canvas is cut. Changing the rotation resets the offsets.',
  '内部与外部输入不能同时占用同一实例；不会抢占其他软件的输入。关闭窗口时可选择保留后台播放。':
    'Local media and external input cannot use one instance at once; no other software’s input is taken over. When closing the window you can keep playing in the background.',
  素材方向与画布不同: 'Media orientation differs from the canvas',
  检测到: 'Found ',
  '个方向不一致的素材。继续后将保持比例、完整显示，空白区域留黑；也可取消并调整输出分辨率。':
    ' files whose orientation differs. If you continue they are shown whole, to scale, with black around them; or cancel and change the output size.',
  取消输出: 'Cancel output',
  继续播放: 'Continue',

  // The control client's own refusals.
  '此操作正在处理，请稍候。': 'This operation is already in progress.',
  '操作未完成，请重试。': 'The operation failed. Try again.',

  // Language and theme.
  外观与语言: 'Appearance and language',
  界面语言: 'Language',
  '切换后立即生效，无需重启。': 'Takes effect at once, without a restart.',
  界面主题: 'Theme',
  '可指定浅色、深色，或跟随 Windows 设置。': 'Light, dark, or as Windows is set.',
  跟随系统: 'System',
  浅色: 'Light',
  深色: 'Dark',
  '设置暂未保存，关闭后可能恢复默认。': 'Settings were not saved; the defaults may return after closing.',

  // Software updates: the settings panel, the update dialog and the update
  // commands' refusals.
  软件更新: 'Software updates',
  '当前版本：{0}': 'Current version: {0}',
  查看更新: 'View update',
  检查更新: 'Check for updates',
  '正在检查…': 'Checking…',
  '暂无比当前版本更新的发布。': 'No release newer than the current version.',
  发现新版本: 'Update available',
  关闭更新提醒: 'Close update notice',
  '可用版本：{0}': 'Available version: {0}',
  '发布于 {0}': 'Released on {0}',
  更新内容: 'What’s new',
  '此版本尚未提供更新说明。': 'Release notes are not provided for this version.',
  '暂时无法确认实例状态，不能开始更新。': 'The camera state cannot be confirmed; updating is disabled.',
  '以下实例正在使用：{0}。请停止输入并关闭接收端后更新。':
    'These cameras are in use: {0}. Stop their inputs and close the receiving applications, then update.',
  '正在下载：{0} MB / {1} MB': 'Downloading: {0} MB / {1} MB',
  下载进度: 'Download progress',
  '安装包校验通过。安装将退出管理器，并再次检查实例是否空闲。':
    'The installer was verified. Installing closes the manager and checks again that the cameras are idle.',
  '更新由你决定，不会自动安装或关闭直播软件。':
    'You decide when to update; nothing installs by itself or closes your streaming software.',
  后台下载: 'Download in background',
  稍后更新: 'Update later',
  取消下载: 'Cancel download',
  安装更新并退出: 'Install update and exit',
  '正在启动安装…': 'Opening the installer…',
  下载更新: 'Download update',
  '无法连接更新服务器，请检查网络后重试。': 'Cannot reach the update server. Check the network and try again.',
  '更新信息校验失败，已阻止更新。请稍后重新检查。':
    'The update information failed verification and the update was blocked. Check again later.',
  '服务器暂未提供可用版本，请稍后重新检查。': 'The server offers no release yet. Check again later.',
  '服务器版本已变化，请重新检查更新。': 'The server’s release has changed. Check for updates again.',
  '安装包校验失败，未运行安装程序。请重新下载。':
    'The installer failed verification and was not run. Download it again.',
  '无法保存或读取安装包，请检查磁盘空间后重试。': 'The installer cannot be saved or read. Check the disk space and try again.',
  '摄像头正在使用或状态无法确认。请停止所有输入并关闭接收端后重试。':
    'A camera is in use or its state cannot be confirmed. Stop every input and close the receiving applications, then try again.',
  '安装未启动或已取消。当前版本仍可使用。': 'The installation did not start or was cancelled. The current version still works.',
  '请先检查更新。': 'Check for updates first.',
  '请先下载安装包。': 'Download the installer first.',
  '更新任务正在进行，请稍候。': 'An update task is in progress. Wait a moment.',
  '更新服务暂不可用，请重试。': 'The update service is unavailable. Try again.',
};
