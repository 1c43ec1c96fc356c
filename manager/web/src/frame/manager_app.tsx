// `ManagerApp`: the frame (sidebar, bars, routes) around the camera pages
// and the settings, the update dialog, the navigation with its unsaved-changes question, and
// the confirmed exit.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { ControlClient, ControlRequest, ControlView, Reply } from '../control/client';
import { closeDialogState } from '../control/page_rules';
import { CloseManagerDialog } from '../dialogs/close_manager_dialog';
import { UnsavedChangesDialog } from '../dialogs/unsaved_changes_dialog';
import { UpdateDialog } from '../dialogs/update_dialog';
import { CameraListPage } from '../pages/camera_list_page';
import { InstancePage } from '../pages/instance_page';
import { LocalMediaPage, type DirtyReport } from '../pages/local_media_page';
import { SettingsPage } from '../pages/settings_page';
import { usePreferences } from '../prefs/provider';
import { useSoftwareUpdate } from '../update/use_software_update';
import { cameraRoutes, focusAfterMove, samePlace, type Place } from './navigation';
import { Sidebar } from './sidebar';
import { StatusBars } from './status_bars';
import { useControlView } from './use_control_view';

// The shell's part of the page: the exit, the window, the close request.
export interface Shell {
  finishExit(): Promise<unknown>;
  hideWindow(): Promise<unknown>;
  onCloseRequest(listener: () => void): () => void;
}

const kScrollBarMs = 900;
const ignore = () => {};
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function CameraRoute(props: {
  view: ControlView;
  place: Place;
  action: (request: ControlRequest) => void;
  request: (request: ControlRequest) => Promise<Reply>;
  navigate: (to: Place) => void;
  reportDirty: (report: DirtyReport) => void;
}) {
  const { t } = usePreferences();
  const { view, place, navigate } = props;
  const snapshot = view.snapshot;
  if (!snapshot)
    return view.stale ? null : (
      <div class="spinner" role="status">
        <span class="wheel" aria-hidden="true" />
        {t('正在连接摄像头管理服务…')}
      </div>
    );
  const slot = snapshot.slots[place.slot];
  if (place.route === 'instance')
    return (
      <InstancePage
        view={view}
        slot={slot}
        action={props.action}
        onBack={() => navigate({ route: 'cameras', slot: place.slot })}
        onMedia={() => navigate({ route: 'media', slot: place.slot })}
      />
    );
  if (place.route === 'media')
    return (
      <LocalMediaPage
        key={place.slot}
        view={view}
        slot={slot}
        request={props.request}
        onBack={() => navigate({ route: 'instance', slot: place.slot })}
        onDirty={props.reportDirty}
      />
    );
  return (
    <CameraListPage
      view={view}
      snapshot={snapshot}
      action={props.action}
      onManage={(n) => navigate({ route: 'instance', slot: n })}
    />
  );
}

export function ManagerApp(props: {
  client: ControlClient;
  shell: Shell;
  // The test build's way to mark the media page edited.
  exposeDirty?: (report: (report: DirtyReport) => void) => void;
}) {
  const { language, dark } = usePreferences();
  const { client, shell, exposeDirty } = props;
  const view = useControlView(client);
  const update = useSoftwareUpdate();
  const [place, setPlace] = useState<Place>({ route: 'cameras', slot: 0 });
  const [dirty, setDirty] = useState({ media: false, placement: false });
  const [pendingNavigation, setPendingNavigation] = useState<Place | null>(null);
  const [closeOpen, setCloseOpen] = useState(false);
  const [exitError, setExitError] = useState('');
  const [focusTarget, setFocusTarget] = useState<string | null>(null);
  const content = useRef<HTMLElement>(null);
  const scrollTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // Polling runs from the first display until the page closes.
  useEffect(() => {
    client.start();
    const unlisten = shell.onCloseRequest(() => {
      setExitError('');
      setCloseOpen(true);
    });
    return () => {
      unlisten();
      client.stop();
    };
  }, [client, shell]);

  const reportDirty = useCallback(
    (report: DirtyReport) =>
      setDirty((d) => ({ media: report.media ?? d.media, placement: report.placement ?? d.placement })),
    [],
  );
  useEffect(() => exposeDirty?.(reportDirty), [exposeDirty, reportDirty]);

  const move = (to: Place) => {
    setFocusTarget(focusAfterMove(place, to));
    setPlace(to);
  };
  const navigate = (to: Place) => {
    if (samePlace(to, place)) return;
    if (dirty.media || dirty.placement) setPendingNavigation(to);
    else move(to);
  };

  useEffect(() => {
    if (content.current) content.current.scrollTop = 0;
  }, [place]);
  // The focus moves once no dialog is open and the page is drawn.
  useEffect(() => {
    if (!focusTarget || closeOpen || pendingNavigation) return;
    const target = document.querySelector<HTMLElement>(focusTarget);
    if (!target) return;
    target.focus({ preventScroll: true });
    setFocusTarget(null);
  });

  // The scroll bar shows while scrolling and a little after.
  const scrolled = () => {
    const area = content.current;
    if (!area) return;
    area.classList.add('scrolling');
    clearTimeout(scrollTimer.current);
    scrollTimer.current = setTimeout(() => area.classList.remove('scrolling'), kScrollBarMs);
  };

  const confirmExit = async () => {
    await client.shutdown();
    // A refused shutdown explains more than the exit's own refusal.
    const refusal = client.view.shutdownSent ? '' : client.view.errorText;
    try {
      await shell.finishExit();
    } catch (error) {
      const text = refusal || messageOf(error);
      client.setErrorText(text);
      setExitError(text);
    }
  };

  const action = (request: ControlRequest) => void client.action(request).catch(ignore);
  // The update dialog waits while another dialog or unsaved media settings
  // hold the page.
  const orientationOpen =
    place.route === 'media' && !view.stale && !!view.snapshot?.slots[place.slot]?.media.orientation;
  const updateBlocked = closeOpen || !!pendingNavigation || dirty.media || dirty.placement || orientationOpen;
  return (
    <div class="frame" lang={language} data-theme={dark ? 'dark' : 'light'}>
      <Sidebar route={place.route} go={(route) => navigate({ route, slot: place.slot })} />
      <main class="content" ref={content} onScroll={scrolled}>
        {cameraRoutes.has(place.route) ? (
          <>
            <StatusBars view={view} onCloseError={() => client.setErrorText('')} onRetry={() => void client.retry()} />
            <CameraRoute
              view={view}
              place={place}
              action={action}
              request={(request) => client.action(request)}
              navigate={navigate}
              reportDirty={reportDirty}
            />
          </>
        ) : (
          <SettingsPage update={update} />
        )}
      </main>
      {update.view.release && update.view.available && update.dialogOpen && !updateBlocked && (
        <UpdateDialog model={update} release={update.view.release} snapshot={view.snapshot} stale={view.stale} />
      )}
      {pendingNavigation && (
        <UnsavedChangesDialog
          working={client.working}
          onStay={() => setPendingNavigation(null)}
          onLeave={() => {
            setDirty({ media: false, placement: false });
            setPendingNavigation(null);
            move(pendingNavigation);
          }}
        />
      )}
      {closeOpen && (
        <CloseManagerDialog
          state={closeDialogState(view)}
          exitError={exitError}
          onCancel={() => setCloseOpen(false)}
          onKeep={() => {
            setCloseOpen(false);
            shell.hideWindow().catch(ignore);
          }}
          onConfirm={() => void confirmExit()}
        />
      )}
    </div>
  );
}
