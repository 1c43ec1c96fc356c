// The software-update views over the one update store: `useSoftwareUpdate`,
// the settings page's panel "软件更新" and `UpdateDialog`, which the frame
// shows over every page while a newer release is available. The dialog
// shows the release's notes as plain text.
import { useEffect, useRef, useSyncExternalStore } from 'preact/compat';
import { invoke } from './bridge';
import type { Snapshot } from './control';
import type { Language, makeT } from './i18n';
import { busyCameras, downloadProgress, UpdateStore, type UpdateState } from './update_store';

type T = ReturnType<typeof makeT>;

const store = new UpdateStore(invoke, {
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
});

export type UpdateModel = UpdateState & {
  check: () => void;
  download: () => void;
  install: () => void;
  cancel: () => void;
  defer: () => void;
  show: () => void;
};

export function useSoftwareUpdate(): UpdateModel {
  const state = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.state,
  );
  useEffect(() => store.start(), []);
  return {
    ...state,
    check: () => void store.check(),
    download: () => void store.download(),
    install: () => void store.install(),
    cancel: () => void store.cancel(),
    defer: () => store.defer(),
    show: () => store.show(),
  };
}

export function SoftwareUpdatePanel(props: { model: UpdateModel; t: T }) {
  const { model, t } = props;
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
  t: T;
  language: Language;
  snapshot: Snapshot | null;
  stale: boolean;
  blocked: boolean;
}) {
  const { model, t } = props;
  const release = model.view.release;
  const open = !!release && model.view.available && model.dialogOpen && !props.blocked;
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    if (open && ref.current && !ref.current.open) ref.current.showModal();
  }, [open]);
  if (!open || !release) return null;

  const installing = model.operation === 'install';
  const busy = busyCameras(props.snapshot, props.stale);
  const ready = busy !== null && busy.length === 0;
  const notes = release.releaseNotes ?? {};
  const shown = notesLanguage(notes, props.language);
  const progress = downloadProgress(model.view);
  const downloading = model.view.phase === 'downloading' || model.operation === 'download';
  const inUse = (busy ?? [])
    .map((slot) => (slot.apps.length ? `${slot.name}（${slot.apps.map((a) => a.name).join(', ')}）` : slot.name))
    .join('、');
  return (
    <dialog
      ref={ref}
      class="dialog update-dialog"
      aria-labelledby="update-title"
      onCancel={(e) => {
        e.preventDefault();
        if (!installing) model.defer();
      }}
    >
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
        {t('发布于 {0}', [publishedDate(release.publishedAt, props.language)])}
      </p>
      <section class="update-notes" aria-labelledby="update-notes-title" tabIndex={0}>
        <h3 id="update-notes-title">
          {t('更新内容')}
          {shown && shown !== props.language ? ` (${shown === 'en' ? 'English' : '简体中文'})` : ''}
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
    </dialog>
  );
}
