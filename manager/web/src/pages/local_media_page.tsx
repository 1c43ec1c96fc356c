// The local media page's place in the frame: its back button and heading.
// The page itself, which reports its unsaved edits through `onDirty`, is
// not here yet.
import type { SlotSnapshot } from '../control/snapshot';
import { usePreferences } from '../prefs/provider';

export interface DirtyReport {
  media?: boolean;
  placement?: boolean;
}

export function LocalMediaPage(props: { slot: SlotSnapshot; onBack: () => void; onDirty: (report: DirtyReport) => void }) {
  const { t } = usePreferences();
  return (
    <section class="page">
      <button class="back" onClick={props.onBack}>
        {t('实例管理')}
      </button>
      <h1 tabIndex={-1}>
        {t('本地媒体 ·')}
        {props.slot.name}
      </h1>
    </section>
  );
}
