// `SettingsPage`: the "软件更新" and "外观与语言" panels.
import type { Language } from '../i18n/translate';
import type { Appearance } from '../prefs/preferences';
import { usePreferences } from '../prefs/provider';
import type { UpdateModel } from '../update/use_software_update';
import { SelectList, type SelectListProps } from './select_list';
import { SoftwareUpdatePanel } from './software_update_panel';

// One labelled list with its hint; `options` are [value, shown text].
function SettingRow<V extends string>(props: SelectListProps<V> & { label: string; hint: string }) {
  const { t } = usePreferences();
  return (
    <label class="setting">
      <span>
        <strong>{t(props.label)}</strong>
        <span class="hint">{t(props.hint)}</span>
      </span>
      <SelectList<V> id={props.id} value={props.value} options={props.options} onChange={props.onChange} />
    </label>
  );
}

export function SettingsPage(props: { update: UpdateModel }) {
  const { t, language, appearance, set, error } = usePreferences();
  return (
    <section class="page">
      <h1 tabIndex={-1}>{t('设置')}</h1>
      <SoftwareUpdatePanel model={props.update} />
      <div class="panel">
        <h2>{t('外观与语言')}</h2>
        {/* The languages' own names are not translated. */}
        <SettingRow<Language>
          id="language"
          label="界面语言"
          hint="切换后立即生效，无需重启。"
          value={language}
          options={[
            ['zh-CN', '简体中文'],
            ['en', 'English'],
          ]}
          onChange={(value) => set({ language: value })}
        />
        <SettingRow<Appearance>
          id="appearance"
          label="界面主题"
          hint="可指定浅色、深色，或跟随 Windows 设置。"
          value={appearance}
          options={[
            ['system', t('跟随系统')],
            ['light', t('浅色')],
            ['dark', t('深色')],
          ]}
          onChange={(value) => set({ appearance: value })}
        />
        {error && (
          <div class="bar warning" role="status">
            {t(error)}
          </div>
        )}
      </div>
    </section>
  );
}
