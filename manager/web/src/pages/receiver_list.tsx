// `ReceiverList`: whether applications receive from the camera, and which,
// in a popover under its button.
import { useRef } from 'preact/hooks';
import type { SlotSnapshot } from '../control/snapshot';
import { usePreferences } from '../prefs/provider';

export function ReceiverList(props: { slot: SlotSnapshot; id: string }) {
  const { t } = usePreferences();
  const button = useRef<HTMLButtonElement>(null);
  const { slot } = props;
  if (!slot.consumer) return <span class="receivers-idle">{slot.enabled ? t('空闲') : '—'}</span>;
  // The popover sits in the top layer: placed under its button as it opens.
  const place = (event: ToggleEvent) => {
    const popover = event.currentTarget as HTMLElement;
    const anchor = button.current?.getBoundingClientRect();
    if (event.newState !== 'open' || !anchor) return;
    popover.style.left = `${Math.round(anchor.left)}px`;
    popover.style.top = `${Math.round(anchor.bottom + 4)}px`;
  };
  return (
    <>
      <button ref={button} class="receivers" popovertarget={props.id}>
        {slot.apps.length ? t('{0} 个应用', [slot.apps.length]) : t('接收中')}
      </button>
      <div id={props.id} popover="auto" class="popover" onBeforeToggle={place}>
        <h3>{t('正在使用此摄像头')}</h3>
        {slot.apps.length === 0 && <p>{t('已检测到接收端，应用信息暂不可用。')}</p>}
        <ul>
          {slot.apps.map((app) => (
            <li key={app.pid} class="app">
              <span class="app-name">{app.name}</span>
              <span class="app-pid">
                {t('进程')}
                {app.pid}
              </span>
              <span class="app-connections">
                {app.connections}
                {t('路连接')}
              </span>
            </li>
          ))}
        </ul>
      </div>
    </>
  );
}
