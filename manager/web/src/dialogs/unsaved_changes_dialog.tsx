// `UnsavedChangesDialog`: leaving a page whose edits are not applied yet.
import { usePreferences } from '../prefs/provider';
import { ModalDialog } from './modal_dialog';

export function UnsavedChangesDialog(props: { working: boolean; onStay: () => void; onLeave: () => void }) {
  const { t } = usePreferences();
  return (
    <ModalDialog titleId="unsaved-title" onCancel={props.onStay}>
      <h2 id="unsaved-title">{t('更改尚未保存')}</h2>
      <p>{t('留在此页等待画面调整完成或保存设置，也可放弃未应用的更改后离开。已应用的画面调整不受影响。')}</p>
      <div class="buttons">
        <button onClick={props.onStay}>{t('留在此页')}</button>
        <button class="primary" disabled={props.working} onClick={props.onLeave}>
          {t('放弃并离开')}
        </button>
      </div>
    </ModalDialog>
  );
}
