// `InstancePage`: one camera's state, its device name and the way to its
// local media.
import { useEffect, useState } from 'preact/hooks';
import type { ControlRequest, ControlView } from '../control/client';
import { frameDisabled, slotDisabled } from '../control/page_rules';
import type { SlotSnapshot } from '../control/snapshot';
import { usePreferences } from '../prefs/provider';
import { InputStatus } from './input_status';
import { ReceiverList } from './receiver_list';

// The control host's limit, in UTF-16 units as the field counts.
export const kMaxNameUnits = 64;

function DeviceNamePanel(props: { slot: SlotSnapshot; disabled: boolean; action: (request: ControlRequest) => void }) {
  const { t } = usePreferences();
  const { slot } = props;
  const [text, setText] = useState(slot.name);
  // A new name from the control host replaces what was typed.
  useEffect(() => setText(slot.name), [slot.name]);
  const unchanged = text.trim() === '' || text === slot.name;
  return (
    <div class="panel">
      <h2>{t('设备名称')}</h2>
      <label class="field">
        <span>{t('在接收软件中显示的名称')}</span>
        <input
          id="device-name"
          type="text"
          maxLength={kMaxNameUnits}
          value={text}
          disabled={props.disabled}
          onInput={(event) => setText((event.target as HTMLInputElement).value)}
        />
      </label>
      <p class="hint">
        {t(slot.busy ? '此实例正在使用，停止输入并关闭全部接收端后才可改名。' : '保存后，部分应用需要重新打开设备列表。')}
      </p>
      <button
        class="primary"
        disabled={props.disabled || unchanged}
        onClick={() => props.action({ op: 'rename', slot: slot.slot, name: text })}
      >
        {t('保存名称')}
      </button>
    </div>
  );
}

export function InstancePage(props: {
  view: ControlView;
  slot: SlotSnapshot;
  action: (request: ControlRequest) => void;
  onBack: () => void;
  onMedia: () => void;
}) {
  const { t } = usePreferences();
  const { view, slot } = props;
  const nameDisabled = frameDisabled(view) || slotDisabled(view, slot.slot) || slot.busy || !slot.enabled;
  return (
    <section class="page">
      <button class="back" onClick={props.onBack}>
        {t('全部摄像头')}
      </button>
      <h1 tabIndex={-1}>{slot.name}</h1>
      <p class="count">
        {t('实例')}
        {slot.slot + 1}
        {' · '}
        {t(slot.enabled ? '已启用' : '未启用')}
      </p>
      <div class="panel">
        <h2>{t('当前状态')}</h2>
        <dl class="state">
          <dt>{t('输入')}</dt>
          <dd>
            <InputStatus slot={slot} />
          </dd>
          <dt>{t('接收应用')}</dt>
          <dd>
            <ReceiverList slot={slot} id={`receivers-instance-${slot.slot}`} />
          </dd>
        </dl>
      </div>
      <DeviceNamePanel key={slot.slot} slot={slot} disabled={nameDisabled} action={props.action} />
      <div class="panel">
        <h2>{t('本地媒体')}</h2>
        <p class="hint">{t('临时播放图片或视频到这个摄像头。未启动时，由 OBS 等外部软件提供画面。')}</p>
        <button onClick={props.onMedia}>{t('管理本地媒体')}</button>
      </div>
    </section>
  );
}
