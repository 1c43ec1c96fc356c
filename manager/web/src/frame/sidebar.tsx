// The sidebar: the logo, the cameras and, at the bottom, the settings.
import { usePreferences } from '../prefs/provider';
import { cameraRoutes, type Route } from './navigation';

export function Sidebar(props: { route: Route; go: (route: Route) => void }) {
  const { t } = usePreferences();
  const item = (route: Route, text: string, selected: boolean) => (
    <button
      class={selected ? 'nav selected' : 'nav'}
      aria-current={selected ? 'page' : undefined}
      onClick={() => props.go(route)}
    >
      {t(text)}
    </button>
  );
  return (
    <aside class="sidebar">
      <img src="/logo.png" alt="QZ RIVU" width={120} height={32} />
      <nav>{item('cameras', '摄像头', cameraRoutes.has(props.route))}</nav>
      <nav class="bottom">{item('settings', '设置', props.route === 'settings')}</nav>
    </aside>
  );
}
