// The front end's language and theme, kept in the web view's local storage
// as JSON. Whatever the storage holds, or however it fails, reading gives
// usable preferences.
import type { Language } from '../i18n/translate';

export type Appearance = 'light' | 'dark' | 'system';
export interface Preferences {
  language: Language;
  appearance: Appearance;
}

export const kPreferencesKey = 'qzvcam.manager.preferences.v1';
export const kStorageErrorText = '设置暂未保存，关闭后可能恢复默认。';

// The stored text ("{}" when none): "language" is "en" only when exactly
// "en"; "appearance" keeps "light" or "dark", else "system". Text that is
// not JSON, or JSON that is no object, gives both defaults.
export function readPreferences(stored: string | null): Preferences {
  let value: unknown;
  try {
    value = JSON.parse(stored ?? '{}');
  } catch {
    value = null;
  }
  const record = typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return {
    language: record.language === 'en' ? 'en' : 'zh-CN',
    appearance: record.appearance === 'light' || record.appearance === 'dark' ? record.appearance : 'system',
  };
}

// The storage itself may be refused (its getter throws), and so may a read.
export function loadPreferences(storage: () => Pick<Storage, 'getItem'>): Preferences {
  try {
    return readPreferences(storage().getItem(kPreferencesKey));
  } catch {
    return readPreferences(null);
  }
}

// Writes the preferences; the error text when the write is refused, else empty.
export function storePreferences(storage: () => Pick<Storage, 'setItem'>, preferences: Preferences): string {
  try {
    storage().setItem(kPreferencesKey, JSON.stringify(preferences));
    return '';
  } catch {
    return kStorageErrorText;
  }
}
