// `InputStatus`: a presence dot and what feeds the camera.
import type { SlotSnapshot } from '../control/snapshot';
import { usePreferences } from '../prefs/provider';

export function inputStatusText(slot: SlotSnapshot): string {
  if (!slot.enabled) return '未启用';
  if (slot.media.running) {
    if (slot.media.stopping) return '正在停止';
    return slot.media.waiting ? '本地媒体 · 等待接收' : '本地媒体输出中';
  }
  return slot.producer ? '外部画面输入中' : '等待输入';
}

export function InputStatus(props: { slot: SlotSnapshot }) {
  const { t } = usePreferences();
  const available = props.slot.enabled && props.slot.producer;
  return (
    <span class="input-status">
      <span class={available ? 'dot available' : 'dot offline'} aria-hidden="true" />
      {t(inputStatusText(props.slot))}
    </span>
  );
}
