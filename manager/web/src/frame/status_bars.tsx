// The bars above the camera pages: the last action error, the unavailable
// camera status with the poll's own text, and the control host's
// configuration and device operation errors.
import type { ComponentChildren } from 'preact';
import type { ControlView } from '../control/client';
import { usePreferences } from '../prefs/provider';

function Bar(props: { kind: 'error' | 'warning'; children: ComponentChildren; onClose?: () => void }) {
  const { t } = usePreferences();
  return (
    <div class={`bar ${props.kind}`} role={props.kind === 'error' ? 'alert' : 'status'}>
      <span class="bar-text">{props.children}</span>
      {props.onClose && (
        <button class="close" aria-label={t('关闭提示')} title={t('关闭提示')} onClick={props.onClose}>
          ×
        </button>
      )}
    </div>
  );
}

export function StatusBars(props: { view: ControlView; onCloseError: () => void; onRetry: () => void }) {
  const { t } = usePreferences();
  const { view } = props;
  const snapshot = view.snapshot;
  return (
    <>
      {view.errorText && (
        <Bar kind="error" onClose={props.onCloseError}>
          {t(view.errorText)}
        </Bar>
      )}
      {view.unavailable && (
        <Bar kind="warning">
          <span class="unavailable">{t('摄像头状态暂不可用，设置仍可使用。')}</span>
          {view.pollError && <span class="poll-error">{t(view.pollError)}</span>}
          <button class="retry" onClick={props.onRetry}>
            {t('重试连接')}
          </button>
        </Bar>
      )}
      {snapshot?.configError && <Bar kind="warning">{t(snapshot.configError)}</Bar>}
      {snapshot?.operationError && !view.errorText && <Bar kind="warning">{t(snapshot.operationError)}</Bar>}
    </>
  );
}
