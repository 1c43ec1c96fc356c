// `SettingsPage`: the "外观与语言" panel.
import type { Language } from '../i18n/translate';
import type { Appearance } from '../prefs/preferences';
import { usePreferences } from '../prefs/provider';

export function SettingsPage() {
  const { t, language, appearance, set, error } = usePreferences();
  return (
    <section class="page">
      <h1 tabIndex={-1}>{t('设置')}</h1>
      <div class="panel">
        <h2>{t('外观与语言')}</h2>
        <label class="setting">
          <span>
            <strong>{t('界面语言')}</strong>
            <span class="hint">{t('切换后立即生效，无需重启。')}</span>
          </span>
          <select
            id="language"
            value={language}
            onChange={(event) => set({ language: (event.target as HTMLSelectElement).value as Language })}
          >
            <option value="zh-CN">简体中文</option>
            <option value="en">English</option>
          </select>
        </label>
        <label class="setting">
          <span>
            <strong>{t('界面主题')}</strong>
            <span class="hint">{t('可指定浅色、深色，或跟随 Windows 设置。')}</span>
          </span>
          <select
            id="appearance"
            value={appearance}
            onChange={(event) => set({ appearance: (event.target as HTMLSelectElement).value as Appearance })}
          >
            <option value="system">{t('跟随系统')}</option>
            <option value="light">{t('浅色')}</option>
            <option value="dark">{t('深色')}</option>
          </select>
        </label>
        {error && (
          <div class="bar warning" role="status">
            {t(error)}
          </div>
        )}
      </div>
    </section>
  );
}
