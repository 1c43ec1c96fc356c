// `UpdateDialog`: an available release over every page: its versions, its
// notes (the release-notes viewer when the release has rich content), the
// cameras it waits for, and the download, its progress and the install.
// The frame renders it while a newer release is available, the dialog is
// not deferred and nothing else holds the page.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { Snapshot } from '../control/snapshot';
import type { Language } from '../i18n/translate';
import { usePreferences } from '../prefs/provider';
import { kNoNotesText, notesLocale, ReleaseContentView } from '../release/release_content_view';
import { busyCameras, downloadProgress, type UpdateRelease } from '../update/update_store';
import type { UpdateModel } from '../update/use_software_update';
import { ModalDialog } from './modal_dialog';

// Where the notes were scrolled to, per release file and language, while
// the page lives: a reopened dialog shows the same place.
const scrollPositions = new Map<string, number>();

function publishedDate(publishedAt: string, language: Language): string {
  const date = new Date(publishedAt);
  return Number.isNaN(date.getTime()) ? publishedAt : date.toLocaleDateString(language);
}

export function UpdateDialog(props: {
  model: UpdateModel;
  release: UpdateRelease;
  snapshot: Snapshot | null;
  stale: boolean;
}) {
  const { t, language } = usePreferences();
  const { model, release } = props;
  const installing = model.operation === 'install';
  const busy = busyCameras(props.snapshot, props.stale);
  const ready = busy !== null && busy.length === 0;
  const notes = release.releaseNotes ?? {};
  const shown = notesLocale(notes, language);
  const rich = release.releaseContent !== undefined && release.releaseContent !== null;
  const notesArea = useRef<HTMLElement>(null);
  const place = `${release.fileId}|${language}`;
  const [contentReady, setContentReady] = useState(!rich);
  // Only a place in ready content is kept: content that shrinks while it
  // loads again would otherwise store its clamped position.
  const keeping = useRef(!rich);
  const onReadingState = useCallback((reading: boolean) => {
    keeping.current = reading;
    setContentReady(reading);
  }, []);
  useEffect(() => {
    if (!contentReady) return undefined;
    const frame = requestAnimationFrame(() => {
      if (notesArea.current) notesArea.current.scrollTop = scrollPositions.get(place) ?? 0;
    });
    return () => cancelAnimationFrame(frame);
  }, [place, contentReady]);
  const progress = downloadProgress(model.view);
  const downloading = model.view.phase === 'downloading' || model.operation === 'download';
  const inUse = (busy ?? [])
    .map((slot) => (slot.apps.length ? `${slot.name}（${slot.apps.map((a) => a.name).join(', ')}）` : slot.name))
    .join('、');
  return (
    <ModalDialog titleId="update-title" class="update-dialog" onCancel={() => !installing && model.defer()}>
      <div class="update-header">
        <h2 id="update-title">{t('发现新版本')}</h2>
        <button class="close" aria-label={t('关闭更新提醒')} disabled={installing} onClick={model.defer}>
          ×
        </button>
      </div>
      <p class="note">
        {t('可用版本：{0}', [release.version])}
        <br />
        {t('当前版本：{0}', [model.view.currentVersion])}
        <br />
        {t('发布于 {0}', [publishedDate(release.publishedAt, language)])}
      </p>
      <section
        class="update-notes"
        aria-labelledby="update-notes-title"
        tabIndex={0}
        ref={notesArea}
        onScroll={() => keeping.current && notesArea.current && scrollPositions.set(place, notesArea.current.scrollTop)}
      >
        <h3 id="update-notes-title">
          {t('更新内容')}
          {!rich && shown && shown !== language ? ` (${shown === 'en' ? 'English' : '简体中文'})` : ''}
        </h3>
        {rich ? (
          <ReleaseContentView
            fileId={release.fileId}
            fallback={shown ? notes[shown] : t(kNoNotesText)}
            fallbackLocale={shown}
            onReadingState={onReadingState}
          />
        ) : shown ? (
          <p class="release-notes" lang={shown}>
            {notes[shown]}
          </p>
        ) : (
          <p class="note">{t(kNoNotesText)}</p>
        )}
      </section>
      {!ready && (
        <div class="bar warning" role="status">
          {busy === null
            ? t('暂时无法确认实例状态，不能开始更新。')
            : t('以下实例正在使用：{0}。请停止输入并关闭接收端后更新。', [inUse])}
        </div>
      )}
      {downloading ? (
        <div class="update-progress">
          <p>{t('正在下载：{0} MB / {1} MB', [progress.done, progress.total])}</p>
          <progress aria-label={t('下载进度')} value={progress.value} max={1} />
        </div>
      ) : (
        <p class="note">
          {t(
            model.view.phase === 'ready'
              ? '安装包校验通过。安装将退出管理器，并再次检查实例是否空闲。'
              : '更新由你决定，不会自动安装或关闭直播软件。',
          )}
        </p>
      )}
      {model.error && (
        <div class="bar error" role="alert">
          {t(model.error)}
        </div>
      )}
      <div class="buttons update-actions">
        <button disabled={installing} onClick={model.defer}>
          {t(downloading ? '后台下载' : '稍后更新')}
        </button>
        <span class="spacer" />
        {downloading ? (
          <button onClick={model.cancel}>{t('取消下载')}</button>
        ) : model.view.phase === 'ready' ? (
          <button class="primary" disabled={model.operation !== '' || !ready} onClick={model.install}>
            {t(installing ? '正在启动安装…' : '安装更新并退出')}
          </button>
        ) : (
          <button class="primary" disabled={model.operation !== '' || !ready} onClick={model.download}>
            {t('下载更新')}
          </button>
        )}
      </div>
    </ModalDialog>
  );
}
