// `CloseManagerDialog`: the confirmation of the manager's exit.
import type { CloseDialogState } from '../control/page_rules';
import { usePreferences } from '../prefs/provider';
import { ModalDialog } from './modal_dialog';

export function CloseManagerDialog(props: {
  state: CloseDialogState;
  // The last refusal of the exit, also in the error bar behind the dialog.
  exitError: string;
  onCancel: () => void;
  onKeep: () => void;
  onConfirm: () => void;
}) {
  const { t } = usePreferences();
  const { mediaRunning, pending, exitDisabled } = props.state;
  return (
    <ModalDialog titleId="close-title" onCancel={props.onCancel}>
      <h2 id="close-title">{t('关闭管理器')}</h2>
      <p>{t(mediaRunning ? '本地媒体仍在输出。可保留在后台，或停止全部本地媒体后退出。' : '退出不会停止 OBS 等外部软件的画面。')}</p>
      {pending && <p>{t('请先等待设备设置完成。')}</p>}
      {props.exitError && (
        <p class="dialog-error" role="alert">
          {t(props.exitError)}
        </p>
      )}
      <div class="buttons">
        <button onClick={props.onCancel}>{t('取消')}</button>
        {mediaRunning && <button onClick={props.onKeep}>{t('保留后台')}</button>}
        <button class="primary" disabled={exitDisabled} onClick={props.onConfirm}>
          {t(mediaRunning ? '停止并退出' : '退出')}
        </button>
      </div>
    </ModalDialog>
  );
}
