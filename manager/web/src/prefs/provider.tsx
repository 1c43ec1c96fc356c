// `PreferencesProvider`: the language and theme every component reads,
// with their effects on the document, the window and the tray.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useState } from 'preact/hooks';
import { makeT, type Language, type T } from '../i18n/translate';
import { loadPreferences, storePreferences, type Appearance, type Preferences } from './preferences';

export interface PreferencesValue {
  language: Language;
  appearance: Appearance;
  // The dark theme shows: "dark", or "system" while the system is dark.
  dark: boolean;
  set(partial: Partial<Preferences>): void;
  t: T;
  // The storage error text, or empty.
  error: string;
}

// What a change does outside the page; every failure is ignored.
export interface WindowEffects {
  setTitle(title: string): Promise<unknown>;
  setTheme(theme: 'light' | 'dark' | null): Promise<unknown>;
  setUiLanguage(language: Language): Promise<unknown>;
}

const PreferencesContext = createContext<PreferencesValue | null>(null);

export function usePreferences(): PreferencesValue {
  const value = useContext(PreferencesContext);
  if (!value) throw new Error('PreferencesProvider missing');
  return value;
}

// The system's dark mode, followed live.
function useSystemDark(): boolean {
  const query = useMemo(() => window.matchMedia('(prefers-color-scheme: dark)'), []);
  const [dark, setDark] = useState(query.matches);
  useEffect(() => {
    const changed = () => setDark(query.matches);
    query.addEventListener('change', changed);
    return () => query.removeEventListener('change', changed);
  }, [query]);
  return dark;
}

const ignore = () => {};

export function PreferencesProvider(props: {
  storage: () => Storage;
  effects: WindowEffects;
  children: ComponentChildren;
}) {
  const { storage, effects } = props;
  const [preferences, setPreferences] = useState(() => loadPreferences(storage));
  const [error, setError] = useState('');
  const systemDark = useSystemDark();
  const { language, appearance } = preferences;
  const dark = appearance === 'dark' || (appearance === 'system' && systemDark);
  const t = useMemo(() => makeT(language), [language]);

  useEffect(() => {
    const title = t('栖岚摄像头管理器');
    document.documentElement.lang = language;
    document.title = title;
    effects.setTitle(title).catch(ignore);
    effects.setUiLanguage(language).catch(ignore);
  }, [language, t, effects]);

  useEffect(() => {
    document.documentElement.dataset.theme = dark ? 'dark' : 'light';
  }, [dark]);
  useEffect(() => {
    effects.setTheme(appearance === 'system' ? null : appearance).catch(ignore);
  }, [appearance, effects]);

  const value = useMemo<PreferencesValue>(
    () => ({
      language,
      appearance,
      dark,
      t,
      error,
      set: (partial) => {
        const next = { ...preferences, ...partial };
        setPreferences(next);
        setError(storePreferences(storage, next));
      },
    }),
    [preferences, language, appearance, dark, t, error, storage],
  );
  return <PreferencesContext.Provider value={value}>{props.children}</PreferencesContext.Provider>;
}
