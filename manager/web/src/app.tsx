// `ManagerApp`: the frame (sidebar, bars), the camera list, the settings
// panel of language and theme, and the close dialog.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { ComponentChildren } from 'preact';
import { appWindow, invoke, listen } from './bridge';
import { ControlClient, type SlotSnapshot, type Snapshot } from './control';
import { kPreferencesKey, makeT, readPreferences, type Appearance, type Language, type Preferences } from './i18n';
import { SoftwareUpdatePanel, UpdateDialog, useSoftwareUpdate, type UpdateModel } from './update_views';

type T = ReturnType<typeof makeT>;
type Route = 'cameras' | 'settings';

function loadPreferences(): Preferences {
  try {
    return readPreferences(localStorage.getItem(kPreferencesKey));
  } catch {
    return readPreferences(null);
  }
}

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

export function ManagerApp() {
  const [prefs, setPrefs] = useState(loadPreferences);
  const [storageError, setStorageError] = useState('');
  const systemDark = useSystemDark();
  const dark = prefs.appearance === 'dark' || (prefs.appearance === 'system' && systemDark);
  const t = useMemo(() => makeT(prefs.language), [prefs.language]);

  const [route, setRoute] = useState<Route>('cameras');
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  const [stale, setStale] = useState(false);
  const [error, setError] = useState('');
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(new Set());
  const [closeOpen, setCloseOpen] = useState(false);
  const update = useSoftwareUpdate();

  const client = useMemo(
    () =>
      new ControlClient(invoke, window, {
        snapshot: (state) => {
          setSnapshot(state);
          setStale(false);
        },
        stale: () => setStale(true),
        error: setError,
        inFlight: (keys) => setInFlight(new Set(keys)),
      }),
    [],
  );

  useEffect(() => {
    client.startPolling();
    const unlisten = listen('manager-close-request', () => setCloseOpen(true));
    return () => {
      unlisten();
      client.stopPolling();
    };
  }, [client]);

  useEffect(() => {
    const title = t('栖岚摄像头管理器');
    document.documentElement.lang = prefs.language;
    document.title = title;
    appWindow.setTitle(title).catch(() => {});
    invoke('set_ui_language', { language: prefs.language }).catch(() => {});
  }, [prefs.language, t]);

  useEffect(() => {
    document.documentElement.dataset.theme = dark ? 'dark' : 'light';
    appWindow.setTheme(prefs.appearance === 'system' ? null : prefs.appearance).catch(() => {});
  }, [dark, prefs.appearance]);

  const setPreferences = (partial: Partial<Preferences>) => {
    const next = { ...prefs, ...partial };
    setPrefs(next);
    try {
      localStorage.setItem(kPreferencesKey, JSON.stringify(next));
      setStorageError('');
    } catch {
      setStorageError('设置暂未保存，关闭后可能恢复默认。');
    }
  };

  const confirmExit = async () => {
    let shutdownError = '';
    try {
      await client.action({ op: 'shutdown', stopMedia: true });
    } catch (e) {
      shutdownError = (e as Error).message;
    }
    try {
      await invoke('finish_exit');
    } catch (e) {
      // A refused shutdown explains more than finish_exit's refusal.
      setError(shutdownError || (e as Error).message);
    }
  };

  const frameDisabled = stale || inFlight.has('shutdown:');
  return (
    <div class="frame" lang={prefs.language} data-theme={dark ? 'dark' : 'light'}>
      <nav class="sidebar">
        <img src="/logo.png" alt="QZ RIVU" width={120} height={32} />
        <button class={route === 'cameras' ? 'nav selected' : 'nav'} onClick={() => setRoute('cameras')}>
          {t('摄像头')}
        </button>
        <div class="spacer" />
        <button class={route === 'settings' ? 'nav selected' : 'nav'} onClick={() => setRoute('settings')}>
          {t('设置')}
        </button>
      </nav>
      <main class="content">
        {route === 'cameras' ? (
          <>
            {error && (
              <Bar kind="error" onClose={() => setError('')} t={t}>
                {t(error)}
              </Bar>
            )}
            {stale && (
              <Bar kind="warning" t={t}>
                {t('摄像头状态暂不可用，设置仍可使用。')}
                <button onClick={() => client.refreshSnapshot().catch(() => setStale(true))}>{t('重试连接')}</button>
              </Bar>
            )}
            {snapshot?.configError && <Bar kind="warning" t={t}>{t(snapshot.configError)}</Bar>}
            {snapshot?.operationError && !error && <Bar kind="warning" t={t}>{t(snapshot.operationError)}</Bar>}
            {snapshot ? (
              <CameraListPage
                snapshot={snapshot}
                t={t}
                frameDisabled={frameDisabled}
                inFlight={inFlight}
                action={(r) => client.action(r).catch(() => {})}
              />
            ) : (
              !stale && (
                <div class="spinner" role="status">
                  <span class="wheel" aria-hidden="true" />
                  {t('正在连接摄像头管理服务…')}
                </div>
              )
            )}
          </>
        ) : (
          <SettingsPage prefs={prefs} set={setPreferences} storageError={storageError} update={update} t={t} />
        )}
      </main>
      <UpdateDialog
        model={update}
        t={t}
        language={prefs.language}
        snapshot={snapshot}
        stale={stale}
        blocked={closeOpen}
      />
      {closeOpen && (
        <CloseManagerDialog
          t={t}
          snapshot={snapshot}
          stale={stale}
          working={inFlight.size > 0}
          onCancel={() => setCloseOpen(false)}
          onKeep={() => {
            setCloseOpen(false);
            appWindow.hide().catch(() => {});
          }}
          onConfirm={confirmExit}
        />
      )}
    </div>
  );
}

function Bar(props: { kind: 'error' | 'warning'; children: ComponentChildren; onClose?: () => void; t: T }) {
  return (
    <div class={`bar ${props.kind}`} role={props.kind === 'error' ? 'alert' : 'status'}>
      <span>{props.children}</span>
      {props.onClose && (
        <button class="close" aria-label={props.t('关闭提示')} onClick={props.onClose}>
          ×
        </button>
      )}
    </div>
  );
}

function inputStatus(slot: SlotSnapshot): string {
  if (!slot.enabled) return '未启用';
  if (slot.media.running) {
    if (slot.media.stopping) return '正在停止';
    return slot.media.waiting ? '本地媒体 · 等待接收' : '本地媒体输出中';
  }
  return slot.producer ? '外部画面输入中' : '等待输入';
}

function ReceiverList(props: { slot: SlotSnapshot; t: T }) {
  const { slot, t } = props;
  if (!slot.consumer) return <span>{slot.enabled ? t('空闲') : '—'}</span>;
  return (
    <details class="receivers">
      <summary>{slot.apps.length ? t('{0} 个应用', [slot.apps.length]) : t('接收中')}</summary>
      <div class="popover">
        <strong>{t('正在使用此摄像头')}</strong>
        {slot.apps.length === 0 && <p>{t('已检测到接收端，应用信息暂不可用。')}</p>}
        {slot.apps.map((app) => (
          <p key={app.pid}>
            {app.name} · {t('进程')}
            {app.pid} · {app.connections}
            {t('路连接')}
          </p>
        ))}
      </div>
    </details>
  );
}

function CameraListPage(props: {
  snapshot: Snapshot;
  t: T;
  frameDisabled: boolean;
  inFlight: ReadonlySet<string>;
  action: (request: Record<string, unknown>) => void;
}) {
  const { snapshot, t } = props;
  const enabled = snapshot.slots.filter((s) => s.enabled).length;
  return (
    <section class="page">
      <h1 tabIndex={-1}>{t('摄像头实例')}</h1>
      <p class="count">
        {t('已启用')}
        {enabled} / 4
      </p>
      <table class="cameras">
        <thead>
          <tr>
            <th>{t('摄像头')}</th>
            <th>{t('输入状态')}</th>
            <th>{t('接收状态')}</th>
            <th>{t('操作')}</th>
          </tr>
        </thead>
        <tbody>
          {snapshot.slots.map((slot) => {
            const slotDisabled =
              props.inFlight.has(`enable:${slot.slot}`) ||
              props.inFlight.has(`rename:${slot.slot}`) ||
              (snapshot.pending && snapshot.operationSlot === slot.slot);
            const live = slot.enabled && slot.producer;
            return (
              <tr key={slot.slot} data-slot={slot.slot}>
                <td>
                  <div class="name">{slot.name}</div>
                  <div class="hint">{t('实例 {0}{1}', [slot.slot + 1, slot.enabled ? '' : t(' · 未启用')])}</div>
                </td>
                <td class="input-status">
                  <span class={live ? 'dot available' : 'dot offline'} aria-hidden="true" />
                  {t(inputStatus(slot))}
                </td>
                <td>
                  <ReceiverList slot={slot} t={t} />
                </td>
                <td>
                  <div class="actions">
                  <button
                    title={t(slot.busy ? '使用中不可停用' : '管理此实例的可见性')}
                    disabled={props.frameDisabled || slotDisabled || slot.busy}
                    onClick={() => props.action({ op: 'enable', slot: slot.slot, enabled: !slot.enabled })}
                  >
                    {slotDisabled ? t('处理中…') : t(slot.enabled ? '停用' : '启用')}
                  </button>
                  <button id={`manage-slot-${slot.slot}`} disabled>
                    {t('管理')}
                  </button>
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <p class="note">
        {t('外部画面不依赖管理器运行。停用会从设备列表隐藏该实例；部分接收软件需要刷新列表或重新打开。')}
      </p>
    </section>
  );
}

function SettingsPage(props: {
  prefs: Preferences;
  set: (p: Partial<Preferences>) => void;
  storageError: string;
  update: UpdateModel;
  t: T;
}) {
  const { prefs, t } = props;
  return (
    <section class="page">
      <h1 tabIndex={-1}>{t('设置')}</h1>
      <SoftwareUpdatePanel model={props.update} t={t} />
      <div class="panel">
        <h2>{t('外观与语言')}</h2>
        <label>
          {t('界面语言')}
          <select
            id="language"
            value={prefs.language}
            onChange={(e) => props.set({ language: (e.target as HTMLSelectElement).value as Language })}
          >
            <option value="zh-CN">简体中文</option>
            <option value="en">English</option>
          </select>
        </label>
        <label>
          {t('界面主题')}
          <select
            id="appearance"
            value={prefs.appearance}
            onChange={(e) => props.set({ appearance: (e.target as HTMLSelectElement).value as Appearance })}
          >
            <option value="system">{t('跟随系统')}</option>
            <option value="light">{t('浅色')}</option>
            <option value="dark">{t('深色')}</option>
          </select>
        </label>
        {props.storageError && <div class="bar warning">{t(props.storageError)}</div>}
      </div>
    </section>
  );
}

function CloseManagerDialog(props: {
  t: T;
  snapshot: Snapshot | null;
  stale: boolean;
  working: boolean;
  onCancel: () => void;
  onKeep: () => void;
  onConfirm: () => void;
}) {
  const { t } = props;
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    if (ref.current && !ref.current.open) ref.current.showModal();
  }, []);
  const media = props.snapshot?.mediaRunning === true;
  // A stale snapshot's "pending" may never clear: it does not hold the exit.
  const pending = props.snapshot?.pending === true && !props.stale;
  return (
    <dialog
      ref={ref}
      class="dialog"
      aria-labelledby="close-title"
      onCancel={(e) => {
        e.preventDefault();
        props.onCancel();
      }}
    >
      <h2 id="close-title">{t('关闭管理器')}</h2>
      <p>{t(media ? '本地媒体仍在输出。可保留在后台，或停止全部本地媒体后退出。' : '退出不会停止 OBS 等外部软件的画面。')}</p>
      {pending && <p>{t('请先等待设备设置完成。')}</p>}
      <div class="buttons">
        <button onClick={props.onCancel}>{t('取消')}</button>
        {media && <button onClick={props.onKeep}>{t('保留后台')}</button>}
        <button class="primary" disabled={props.working || pending} onClick={props.onConfirm}>
          {t(media ? '停止并退出' : '退出')}
        </button>
      </div>
    </dialog>
  );
}
