// Languages and translation: every shown text is written in Chinese and,
// in English, looked up exactly or matched against the native-message
// patterns (%1..%4, four levels deep at most).

export type Language = 'zh-CN' | 'en';
export type Appearance = 'light' | 'dark' | 'system';
export interface Preferences {
  language: Language;
  appearance: Appearance;
}

export const kPreferencesKey = 'qzvcam.manager.preferences.v1';

// Any stored text, however damaged, gives usable preferences.
export function readPreferences(stored: string | null): Preferences {
  let value: unknown = {};
  try {
    value = JSON.parse(stored ?? '{}');
  } catch {
    value = {};
  }
  const record = value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return {
    language: record.language === 'en' ? 'en' : 'zh-CN',
    appearance: record.appearance === 'light' || record.appearance === 'dark' ? record.appearance : 'system',
  };
}

export const uiTexts: Record<string, string> = {
  栖岚摄像头管理器: 'QZ RIVU Manager',
  摄像头: 'Cameras',
  设置: 'Settings',
  摄像头实例: 'Camera instances',
  已启用: 'Enabled ',
  '正在连接摄像头管理服务…': 'Connecting to the camera service…',
  输入状态: 'Input',
  接收状态: 'Receivers',
  操作: 'Actions',
  '实例 {0}{1}': 'Instance {0}{1}',
  ' · 未启用': ' · Disabled',
  未启用: 'Disabled',
  外部画面输入中: 'External input',
  等待输入: 'Waiting for input',
  本地媒体输出中: 'Local media playing',
  '本地媒体 · 等待接收': 'Local media · waiting for a receiver',
  正在停止: 'Stopping',
  空闲: 'Idle',
  接收中: 'Receiving',
  '{0} 个应用': '{0} apps',
  正在使用此摄像头: 'Using this camera',
  进程: 'Process ',
  路连接: ' connections',
  '已检测到接收端，应用信息暂不可用。': 'A receiver was detected; its application is not known yet.',
  停用: 'Disable',
  启用: 'Enable',
  '处理中…': 'Working…',
  管理: 'Manage',
  使用中不可停用: 'In use; cannot be disabled',
  管理此实例的可见性: 'Manage this instance’s visibility',
  '外部画面不依赖管理器运行。停用会从设备列表隐藏该实例；部分接收软件需要刷新列表或重新打开。':
    'External input does not need the manager. Disabling hides the instance from device lists; some receiving apps need to refresh their list or reopen.',
  关闭提示: 'Dismiss',
  '摄像头状态暂不可用，设置仍可使用。': 'Camera status is unavailable; settings still work.',
  重试连接: 'Retry connection',
  关闭管理器: 'Close the manager',
  '本地媒体仍在输出。可保留在后台，或停止全部本地媒体后退出。':
    'Local media is still playing. Keep the manager in the background, or stop all local media and exit.',
  '退出不会停止 OBS 等外部软件的画面。': 'Exiting does not stop the picture of external software such as OBS.',
  '请先等待设备设置完成。': 'Wait for the device settings to finish first.',
  取消: 'Cancel',
  保留后台: 'Keep in background',
  停止并退出: 'Stop and exit',
  退出: 'Exit',
  '此操作正在处理，请稍候。': 'This operation is already in progress.',
  '操作未完成，请重试。': 'The operation failed. Try again.',
  外观与语言: 'Appearance and language',
  界面语言: 'Language',
  '切换后立即生效，无需重启。': 'Takes effect at once, without a restart.',
  界面主题: 'Theme',
  '可指定浅色、深色，或跟随 Windows 设置。': 'Light, dark, or as Windows is set.',
  跟随系统: 'System',
  浅色: 'Light',
  深色: 'Dark',
  '设置暂未保存，关闭后可能恢复默认。': 'Settings were not saved; the defaults may return after closing.',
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

export const nativeTexts: Record<string, string> = {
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
  '本地媒体仍在输出，请确认停止后退出。': 'Local media is still playing; confirm stopping it before exiting.',
  '正在应用设备设置，请稍后退出。': 'Device settings are being applied; exit later.',
  '控制服务正在退出，请重新打开管理器。': 'The control service is exiting. Reopen the manager.',
  '操作未完成（%1），请重试。': 'Operation incomplete (%1). Try again.',
  '文件输入失败：%1': 'Local media failed: %1',
  '%1 失败（0x%2）。请检查媒体格式或显卡驱动。': '%1 failed (0x%2). Check the media format or graphics driver.',
};

const merged: Record<string, string> = { ...nativeTexts, ...uiTexts };

interface Pattern {
  matcher: RegExp;
  places: number[];
  english: string;
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const patterns: Pattern[] = Object.entries(nativeTexts)
  .filter(([key]) => /%[1-4]/.test(key))
  .map(([key, english]) => {
    const places: number[] = [];
    const source = key
      .split(/(%[1-4])/)
      .map((piece) => {
        const place = /^%([1-4])$/.exec(piece);
        if (!place) return escape(piece);
        places.push(Number(place[1]));
        return '([\\s\\S]*?)';
      })
      .join('');
    return { matcher: new RegExp(`^${source}$`), places, english };
  });

export function translate(text: string, depth = 0): string {
  const exact = merged[text];
  if (exact) return exact;
  if (depth > 3) return text;
  for (const pattern of patterns) {
    const match = pattern.matcher.exec(text);
    if (!match) continue;
    const parts = new Map<number, string>();
    pattern.places.forEach((place, index) => parts.set(place, translate(match[index + 1] ?? '', depth + 1)));
    return pattern.english.replace(/%([1-4])/g, (_, n: string) => parts.get(Number(n)) ?? '');
  }
  return text;
}

// One pass over the text, so "{1}" inside an argument stays as it is.
export function format(text: string, args: readonly unknown[] = []): string {
  return text.replace(/\{(\d+)\}/g, (_, n: string) => {
    const index = Number(n);
    return index < args.length ? String(args[index]) : '';
  });
}

export function makeT(language: Language) {
  return (text: string, args?: readonly unknown[]) => format(language === 'en' ? translate(text) : text, args);
}
