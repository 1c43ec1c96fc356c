// `CameraListPage`: the four cameras with their input, their receivers,
// enabling and the way to each instance page.
import type { ControlRequest } from '../control/client';
import { frameDisabled, slotDisabled } from '../control/page_rules';
import type { ControlView } from '../control/client';
import type { Snapshot } from '../control/snapshot';
import { usePreferences } from '../prefs/provider';
import { InputStatus } from './input_status';
import { ReceiverList } from './receiver_list';

export function CameraListPage(props: {
  view: ControlView;
  snapshot: Snapshot;
  action: (request: ControlRequest) => void;
  onManage: (slot: number) => void;
}) {
  const { t } = usePreferences();
  const { view, snapshot } = props;
  const enabled = snapshot.slots.filter((s) => s.enabled).length;
  return (
    <section class="page">
      <h1 tabIndex={-1}>{t('摄像头实例')}</h1>
      <p class="count">
        {t('已启用')}
        {enabled} / 4
      </p>
      <table class="cameras">
        <thead>
          <tr>
            <th>{t('摄像头')}</th>
            <th>{t('输入状态')}</th>
            <th>{t('接收状态')}</th>
            <th>{t('操作')}</th>
          </tr>
        </thead>
        <tbody>
          {snapshot.slots.map((slot) => {
            const working = slotDisabled(view, slot.slot);
            return (
              <tr key={slot.slot} data-slot={slot.slot}>
                <td>
                  <div class="name">{slot.name}</div>
                  <div class="hint">{t('实例 {0}{1}', [slot.slot + 1, slot.enabled ? '' : t(' · 未启用')])}</div>
                </td>
                <td>
                  <InputStatus slot={slot} />
                </td>
                <td>
                  <ReceiverList slot={slot} id={`receivers-list-${slot.slot}`} />
                </td>
                <td>
                  <div class="actions">
                    <button
                      class="enable"
                      title={t(slot.busy ? '使用中不可停用' : '管理此实例的可见性')}
                      disabled={frameDisabled(view) || working || slot.busy}
                      onClick={() => props.action({ op: 'enable', slot: slot.slot, enabled: !slot.enabled })}
                    >
                      {working ? t('处理中…') : t(slot.enabled ? '停用' : '启用')}
                    </button>
                    <button id={`manage-slot-${slot.slot}`} onClick={() => props.onManage(slot.slot)}>
                      {t('管理')}
                    </button>
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <p class="note">
        {t('外部画面不依赖管理器运行。停用会从设备列表隐藏该实例；部分接收软件需要刷新列表或重新打开。')}
      </p>
    </section>
  );
}
