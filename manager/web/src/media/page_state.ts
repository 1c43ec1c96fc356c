// The local media page's state and the one reducer that changes it. The
// working config is the newest one: pending tasks read it from the state
// they run against, so no second "latest" copy is kept.
import { readConfig, type MediaConfig } from './config';

export type PlacementStatus = 'idle' | 'pending' | 'saved' | 'failed';

export const kUnsavedNote = '尚未保存';
export const kSavedNote = '配置已保存';

export interface MediaPageState {
  working: MediaConfig;
  note: '' | typeof kUnsavedNote | typeof kSavedNote;
  placement: PlacementStatus;
  placementError: string;
  saving: boolean;
}

export type MediaPageEvent =
  | { type: 'playbackEdited'; patch: Partial<MediaConfig> }
  | { type: 'placementEdited'; config: MediaConfig }
  | { type: 'placementRetried' }
  | { type: 'placementSent'; config: unknown }
  | { type: 'placementFailed'; message: string }
  | { type: 'saveStarted' }
  | { type: 'saved'; config: unknown }
  | { type: 'saveFailed'; message: string }
  | { type: 'saveEnded' };

export function initialPageState(stored: MediaConfig): MediaPageState {
  return { working: stored, note: '', placement: 'idle', placementError: '', saving: false };
}

export function mediaPageReducer(state: MediaPageState, event: MediaPageEvent): MediaPageState {
  switch (event.type) {
    case 'playbackEdited':
      return { ...state, working: { ...state.working, ...event.patch }, note: kUnsavedNote };
    case 'placementEdited':
      return { ...state, working: event.config, placement: 'pending', placementError: '' };
    case 'placementRetried':
      return { ...state, placement: 'pending' };
    case 'placementSent': {
      // Only the placement of the reply's config: playback edits made
      // meanwhile stay.
      const { rotation, offsetX, offsetY } = readConfig(event.config, state.working);
      return { ...state, working: { ...state.working, rotation, offsetX, offsetY }, placement: 'saved', placementError: '' };
    }
    case 'placementFailed':
      return { ...state, placement: 'failed', placementError: event.message };
    case 'saveStarted':
      return { ...state, saving: true };
    case 'saved':
      return { ...state, working: readConfig(event.config, state.working), placement: 'saved', note: kSavedNote };
    case 'saveFailed':
      return {
        ...state,
        placement: state.placement === 'pending' ? 'failed' : state.placement,
        placementError: event.message,
      };
    case 'saveEnded':
      return { ...state, saving: false };
  }
}
