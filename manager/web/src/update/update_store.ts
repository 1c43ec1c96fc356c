// The software-update store: the manager's last update status, the one
// operation in flight, whether a check has succeeded, the last failure's
// text and whether the update dialog should be open. Over an injected
// invoke and clock, so that it runs under node's test runner too.
import type { Invoke } from '../control/client';
import type { Snapshot } from '../control/snapshot';

export interface UpdateRelease {
  version: string;
  buildRevision: number | null;
  fileId: string;
  fileName: string;
  sizeBytes: number;
  sha256: string;
  publishedAt: string;
  releaseNotes: Record<string, string>;
  releaseContent?: unknown;
}
export interface UpdateView {
  currentVersion: string;
  currentRevision: number;
  release?: UpdateRelease | null;
  available: boolean;
  phase: 'idle' | 'downloading' | 'ready';
  downloaded: number;
}
export type UpdateOperation = '' | 'check' | 'download' | 'install';
export interface UpdateState {
  view: UpdateView;
  operation: UpdateOperation;
  checked: boolean;
  error: string;
  dialogOpen: boolean;
}

export interface UpdateClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const kUpdateUnavailableText = '更新服务暂不可用，请重试。';
export const kProgressPollMs = 500;

const errorTexts: Record<string, string> = {
  UPDATE_NETWORK_FAILED: '无法连接更新服务器，请检查网络后重试。',
  UPDATE_MANIFEST_INVALID: '更新信息校验失败，已阻止更新。请稍后重新检查。',
  UPDATE_NOT_PUBLISHED: '服务器暂未提供可用版本，请稍后重新检查。',
  UPDATE_RELEASE_CHANGED: '服务器版本已变化，请重新检查更新。',
  UPDATE_HASH_MISMATCH: '安装包校验失败，未运行安装程序。请重新下载。',
  UPDATE_CACHE_FAILED: '无法保存或读取安装包，请检查磁盘空间后重试。',
  UPDATE_CAMERAS_BUSY: '摄像头正在使用或状态无法确认。请停止所有输入并关闭接收端后重试。',
  UPDATE_INSTALL_CANCELLED: '安装未启动或已取消。当前版本仍可使用。',
  UPDATE_CHECK_FIRST: '请先检查更新。',
  UPDATE_DOWNLOAD_FIRST: '请先下载安装包。',
  UPDATE_IN_PROGRESS: '更新任务正在进行，请稍候。',
  UPDATE_UNAVAILABLE: kUpdateUnavailableText,
};

// `updateErrorText`: the text of a rejection; empty for a cancelled
// download, the unavailable text for anything unknown (a control
// connection's own message included).
export function updateErrorText(rejection: unknown): string {
  const code = rejection instanceof Error ? rejection.message : rejection;
  if (code === 'UPDATE_CANCELLED') return '';
  return (typeof code === 'string' && Object.prototype.hasOwnProperty.call(errorTexts, code) && errorTexts[code]) || kUpdateUnavailableText;
}

function isView(value: unknown): value is UpdateView {
  return !!value && typeof value === 'object' && typeof (value as UpdateView).phase === 'string';
}

export class UpdateStore {
  private current: UpdateState = {
    view: { currentVersion: '1.2.9', currentRevision: 1, available: false, phase: 'idle', downloaded: 0 },
    operation: '',
    checked: false,
    error: '',
    dialogOpen: false,
  };
  private readonly subscribers = new Set<() => void>();
  private started = false;

  constructor(
    private readonly invoke: Invoke,
    private readonly clock: UpdateClock,
  ) {}

  get state(): UpdateState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.subscribers.add(listener);
    return () => this.subscribers.delete(listener);
  }

  // The first use in the page's life checks once.
  start(): void {
    if (this.started) return;
    this.started = true;
    void this.check();
  }

  check(): Promise<void> {
    return this.run('check', 'software_update_check');
  }
  download(): Promise<void> {
    return this.run('download', 'software_update_download', { fileId: this.current.view.release?.fileId ?? '' });
  }
  install(): Promise<void> {
    return this.run('install', 'software_update_install', { fileId: this.current.view.release?.fileId ?? '' });
  }
  async cancel(): Promise<void> {
    try {
      await this.invoke('software_update_cancel', {});
    } catch {
      this.set({ error: kUpdateUnavailableText });
    }
  }
  defer(): void {
    this.set({ dialogOpen: false });
  }
  show(): void {
    this.set({ dialogOpen: true });
  }

  private set(partial: Partial<UpdateState>): void {
    this.current = { ...this.current, ...partial };
    for (const listener of [...this.subscribers]) listener();
  }

  // `runUpdateOperation`: one at a time (a second call is dropped); a
  // download's progress is polled every 500 ms until it ends.
  private async run(kind: Exclude<UpdateOperation, ''>, command: string, args: Record<string, unknown> = {}) {
    if (this.current.operation) return;
    this.set({ operation: kind, error: '' });
    let polling = kind === 'download';
    let timer: unknown = null;
    const poll = () => {
      timer = this.clock.setTimeout(async () => {
        try {
          const view = await this.invoke('software_update_status', {});
          if (polling && isView(view)) this.set({ view });
        } catch {
          // The final result or refresh corrects the view.
        }
        if (polling) poll();
      }, kProgressPollMs);
    };
    if (polling) poll();
    try {
      const result = await this.invoke(command, args);
      if (isView(result)) {
        this.set({ view: result, checked: true, ...(kind === 'check' ? { dialogOpen: result.available } : {}) });
      }
    } catch (rejection) {
      polling = false;
      this.set({ error: updateErrorText(rejection) });
      if (kind !== 'check') {
        try {
          const view = await this.invoke('software_update_status', {});
          if (isView(view)) this.set({ view });
        } catch {
          // Kept as it was.
        }
      }
    } finally {
      polling = false;
      if (timer !== null) this.clock.clearTimeout(timer);
      this.set({ operation: '' });
    }
  }
}

// The cameras the update waits for: busy, fed, received, or playing or
// stopping local media. None when the state is unknown (stale, absent,
// not four slots, or pending).
export function busyCameras(snapshot: Snapshot | null, stale: boolean): Snapshot['slots'] | null {
  if (stale || !snapshot || snapshot.slots.length !== 4 || snapshot.pending) return null;
  return snapshot.slots.filter((s) => s.busy || s.producer || s.consumer || s.media.running || s.media.stopping);
}

// "{downloaded} MB / {size} MB" with one decimal, and the bar's value.
export function downloadProgress(view: UpdateView): { done: string; total: string; value: number } {
  const size = view.release?.sizeBytes ?? 0;
  const mb = (n: number) => (n / 1048576).toFixed(1);
  return { done: mb(view.downloaded), total: mb(size), value: size > 0 ? Math.min(1, view.downloaded / size) : 0 };
}
