// What the local media page shows and allows, from the control state, the
// slot's snapshot and the page state. Texts are the Chinese ones; the page
// translates them.
import type { ControlView } from '../control/client';
import { frameDisabled, slotDisabled } from '../control/page_rules';
import type { SlotSnapshot } from '../control/snapshot';
import { playingFilePath, readConfig } from './config';
import type { MediaPageState, PlacementStatus } from './page_state';

export interface MediaRules {
  pageDisabled: boolean;
  running: boolean;
  // Page-disabled, the slot not enabled, or a save, start or pick of this
  // slot running.
  controlsDisabled: boolean;
  startDisabled: boolean;
  stopDisabled: boolean;
  logsDisabled: boolean;
  // The playback fields (and a drop): also while the output runs.
  playbackDisabled: boolean;
  orientationOpen: boolean;
  orientationDisabled: boolean;
}

export function mediaRules(view: ControlView, slot: SlotSnapshot, state: MediaPageState): MediaRules {
  const n = slot.slot;
  const busy = (op: string) => view.inFlight.has(`${op}:${n}`);
  const pageDisabled = frameDisabled(view) || slotDisabled(view, n);
  const running = slot.media.running;
  const controlsDisabled =
    pageDisabled || !slot.enabled || state.saving || busy('saveConfig') || busy('start') || busy('pick');
  return {
    pageDisabled,
    running,
    controlsDisabled,
    startDisabled: controlsDisabled || running || state.working.path.trim() === '',
    stopDisabled: pageDisabled || busy('stop') || !running || slot.media.stopping,
    logsDisabled: view.inFlight.has('logs:'),
    playbackDisabled: controlsDisabled || running,
    // A stale snapshot may say "orientation" for ever: its buttons could
    // never answer, so the dialog shows only while the state is fresh.
    orientationOpen: slot.media.orientation && !view.stale,
    orientationDisabled: pageDisabled || busy('orientation'),
  };
}

export interface StatusLines {
  state: string;
  file: { text: string; decoder: string; title: string } | null;
  fileHint: string;
  notice: string;
}

// The three status lines; `file` is null when nothing plays, and then
// `fileHint` shows.
export function statusLines(slot: SlotSnapshot, state: MediaPageState): StatusLines {
  const m = slot.media;
  let line = m.message || '尚未启动，配置会保留。';
  if (m.running) line = m.stopping ? '正在停止…' : m.waiting ? '等待接收应用，素材暂不播放。' : '正在输出';
  return {
    state: line,
    file: m.file ? { text: m.file, decoder: m.decoder, title: playingFilePath(readConfig(slot.config), m.file) } : null,
    fileHint: '随机模式在每次点击“开始输出”时抽取一次。',
    notice: m.notice || state.note || '没有接收端时暂停播放；重新接收后继续。',
  };
}

export const kPlacementStatusText: Record<PlacementStatus, string> = {
  idle: '输出中也可调整',
  pending: '正在应用…',
  saved: '画面调整已保存',
  failed: '尚未应用',
};
