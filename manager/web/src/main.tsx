import { render } from 'preact';
import { appWindow, invoke, listen } from './bridge';
import { ControlClient } from './control/client';
import type { DirtyReport } from './pages/local_media_page';
import { ManagerApp, type Shell } from './frame/manager_app';
import { dropPaths } from './pages/file_drop';
import { PreferencesProvider, type WindowEffects } from './prefs/provider';
import { setReleaseHosts } from './release/release_hosts';
import './styles/theme.css';
import './styles/app.css';

const client = new ControlClient(invoke, window);

const effects: WindowEffects = {
  setTitle: (title) => appWindow.setTitle(title),
  setTheme: (theme) => appWindow.setTheme(theme),
  setUiLanguage: (language) => invoke('set_ui_language', { language }),
};

const shell: Shell = {
  finishExit: () => invoke('finish_exit'),
  hideWindow: () => appWindow.hide(),
  onCloseRequest: (listener) => listen('manager-close-request', listener),
};

// The test build's hooks: the benchmark times commands through the page's
// own bridge, the flows send requests as the pages would, mark the media
// page edited and drop paths on the window; a flow names the release hosts
// its manager was started with before the page runs. The shipped bundle
// has none (QZ_TEST_HOOKS is false).
let exposeDirty: ((report: (report: DirtyReport) => void) => void) | undefined;
if (QZ_TEST_HOOKS) {
  const hooks: Record<string, unknown> = { invoke, action: client.action.bind(client), drop: dropPaths };
  const test = globalThis as { __qzTest?: unknown; __qzTestReleaseHosts?: Parameters<typeof setReleaseHosts>[0] };
  test.__qzTest = hooks;
  if (test.__qzTestReleaseHosts) setReleaseHosts(test.__qzTestReleaseHosts);
  exposeDirty = (report) => (hooks.reportDirty = report);
}

// Local storage may be refused as a whole: its getter throws then.
const storage = () => window.localStorage;

render(
  <PreferencesProvider storage={storage} effects={effects}>
    <ManagerApp client={client} shell={shell} exposeDirty={exposeDirty} />
  </PreferencesProvider>,
  document.getElementById('app')!,
);
