// `SoftwareUpdatePanel`: the settings page's "软件更新" panel: the current
// version, the check, and the way back to an available update's dialog.
import { usePreferences } from '../prefs/provider';
import type { UpdateModel } from '../update/use_software_update';

export function SoftwareUpdatePanel(props: { model: UpdateModel }) {
  const { t } = usePreferences();
  const { model } = props;
  return (
    <div class="panel update-panel">
      <h2>{t('软件更新')}</h2>
      <div class="update-row">
        <span>{t('当前版本：{0}', [model.view.currentVersion])}</span>
        <div class="buttons">
          {model.view.available && (
            <button class="primary" onClick={model.show}>
              {t('查看更新')}
            </button>
          )}
          <button aria-disabled={model.operation !== ''} onClick={() => model.operation === '' && model.check()}>
            {t(model.operation === 'check' ? '正在检查…' : '检查更新')}
          </button>
        </div>
      </div>
      {model.checked && !model.view.available && !model.error && (
        <p class="note" role="status">
          {t('暂无比当前版本更新的发布。')}
        </p>
      )}
      {model.error && (
        <div class="bar error" role="alert">
          {t(model.error)}
        </div>
      )}
    </div>
  );
}
