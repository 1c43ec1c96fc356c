// `UpdateDialog`: an available release over every page: its versions, its
// notes as plain text, the cameras it waits for, and the download, its
// progress and the install. The frame renders it while a newer release is
// available and the dialog is not deferred.
import type { Snapshot } from '../control/snapshot';
import type { Language } from '../i18n/translate';
import { usePreferences } from '../prefs/provider';
import { busyCameras, downloadProgress, type UpdateRelease } from '../update/update_store';
import type { UpdateModel } from '../update/use_software_update';
import { ModalDialog } from './modal_dialog';

// The notes' language: the interface's when the release has notes in it,
// else Chinese, else English.
function notesLanguage(notes: Record<string, string>, language: Language): Language | null {
  if (notes[language]) return language;
  if (notes['zh-CN']) return 'zh-CN';
  return notes.en ? 'en' : null;
}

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
  const shown = notesLanguage(notes, language);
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
      <section class="update-notes" aria-labelledby="update-notes-title" tabIndex={0}>
        <h3 id="update-notes-title">
          {t('更新内容')}
          {shown && shown !== language ? ` (${shown === 'en' ? 'English' : '简体中文'})` : ''}
        </h3>
        {shown ? (
          <p class="release-notes" lang={shown}>
            {notes[shown]}
          </p>
        ) : (
          <p class="note">{t('此版本尚未提供更新说明。')}</p>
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
