// `OrientationDialog`: the control host asks whether to play media whose
// orientation differs from the output.
import { usePreferences } from '../prefs/provider';
import { ModalDialog } from './modal_dialog';

export function OrientationDialog(props: { mismatches: number; disabled: boolean; answer: (go: boolean) => void }) {
  const { t } = usePreferences();
  return (
    // Not closable: only an answer (or a snapshot without the question) ends it.
    <ModalDialog titleId="orientation-title" onCancel={() => {}}>
      <h2 id="orientation-title">{t('素材方向与画布不同')}</h2>
      <p>
        {t('检测到')}
        {props.mismatches}
        {t('个方向不一致的素材。继续后将保持比例、完整显示，空白区域留黑；也可取消并调整输出分辨率。')}
      </p>
      <div class="buttons">
        <button id="orientation-cancel" disabled={props.disabled} onClick={() => props.answer(false)}>
          {t('取消输出')}
        </button>
        <button id="orientation-continue" class="primary" disabled={props.disabled} onClick={() => props.answer(true)}>
          {t('继续播放')}
        </button>
      </div>
    </ModalDialog>
  );
}
