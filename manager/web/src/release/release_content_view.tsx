// `ReleaseContentView`: the release notes of one release file as its rich
// document, with pictures and a video, while that can be shown; the plain
// notes otherwise, with the failure and a retry when there was one.
import { useEffect } from 'preact/hooks';
import type { Language } from '../i18n/translate';
import { usePreferences } from '../prefs/provider';
import { mediaErrorKind, mediaErrorTexts } from './media_errors';
import { ReleaseDocumentView } from './release_document_view';
import { ReleaseNotesText } from './release_notes_text';
import { useReleaseContentSession } from './use_release_content_session';

export const kNoNotesText = '此版本尚未提供更新说明。';

// The interface language when the notes have it, else Chinese, else English.
export function notesLocale(notes: Record<string, string>, language: Language): Language | null {
  if (notes[language]) return language;
  if (notes['zh-CN']) return 'zh-CN';
  return notes.en ? 'en' : null;
}

const languageName = (locale: string) => (locale === 'en' ? 'English' : '简体中文');

export function ReleaseContentView(props: {
  fileId: string;
  fallback: string;
  fallbackLocale: Language | null;
  // Whether the content is active and no longer loading.
  onReadingState?: (reading: boolean) => void;
}) {
  const { t, language } = usePreferences();
  const { state, host, visible, retry } = useReleaseContentSession(props.fileId, language);
  const { data, phase, errorCode } = state;

  const locale = data ? notesLocale(data.releaseNotes ?? {}, language) : props.fallbackLocale;
  const notes = data ? (locale ? (data.releaseNotes ?? {})[locale] : t(kNoNotesText)) : props.fallback;
  const displayed = phase === 'ready' ? (data?.displayedLocale ?? locale) : locale;
  const reading = visible && phase !== 'loading';
  const { onReadingState } = props;
  useEffect(() => onReadingState?.(reading), [reading, onReadingState]);

  return (
    <div class="release-rich-content">
      {displayed && displayed !== language && (
        <p class="note">{t('以下说明使用：{0}', [languageName(displayed)])}</p>
      )}
      {phase === 'ready' && data?.document !== undefined && data.binding && host ? (
        <ReleaseDocumentView
          document={data.document}
          binding={data.binding}
          fallback={notes}
          fallbackLocale={locale}
          host={host}
          visible={visible}
        />
      ) : (
        <ReleaseNotesText text={notes} locale={locale} />
      )}
      {phase === 'loading' && (
        <p class="note" role="status">
          {t('正在加载详细说明…')}
        </p>
      )}
      {errorCode && (
        <div class="release-content-failure" role="alert">
          {t(mediaErrorTexts[mediaErrorKind(errorCode)])} {t('仍可查看文字说明和更新软件。')}
          <button onClick={retry}>{t('重试加载说明')}</button>
        </div>
      )}
    </div>
  );
}
