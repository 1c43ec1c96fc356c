// The local media page's work: edits, the pick, a drop, save and
// save-and-start, and the placement sender, over the control client's
// `action`. One controller per page and slot; after `leave` no late result
// changes anything.
import type { ControlRequest, Reply } from '../control/client';
import type { Language } from '../i18n/translate';
import { configJson, type MediaConfig } from './config';
import { initialPageState, mediaPageReducer, type MediaPageEvent, type MediaPageState } from './page_state';
import { PlacementSender, type Timers } from './placement_sender';

export interface MediaPageDeps {
  slot: number;
  stored: MediaConfig;
  action(request: ControlRequest): Promise<Reply>;
  timers: Timers;
  language(): Language;
  setMediaDirty(dirty: boolean): void;
  setPlacementDirty(dirty: boolean): void;
}

export type PlacementEdit = Partial<Pick<MediaConfig, 'rotation' | 'offsetX' | 'offsetY'>>;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The path a "pick" reply chose; a cancelled dialog answers "" and keeps
// the typed path.
export function pickedPath(reply: Reply): string | null {
  return typeof reply.path === 'string' && reply.path !== '' ? reply.path : null;
}

export class MediaPageController {
  private current: MediaPageState;
  private readonly listeners = new Set<() => void>();
  private readonly sender: PlacementSender<MediaConfig>;
  private left = false;

  constructor(private readonly deps: MediaPageDeps) {
    this.current = initialPageState(deps.stored);
    this.sender = new PlacementSender<MediaConfig>(
      {
        send: (c) =>
          deps.action({ op: 'transform', slot: deps.slot, rotation: c.rotation, x: c.offsetX, y: c.offsetY }),
        sent: (reply) => {
          this.dispatch({ type: 'placementSent', config: (reply as Reply).config });
          this.placementDirty(false);
        },
        failed: (error) => this.dispatch({ type: 'placementFailed', message: messageOf(error) }),
      },
      deps.timers,
    );
  }

  get state(): MediaPageState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  // A playback field: path, mode, size, rate or picture duration.
  editPlayback(patch: Partial<MediaConfig>): void {
    if (this.left) return;
    this.dispatch({ type: 'playbackEdited', patch });
    this.deps.setMediaDirty(true);
  }

  // Rotation or offsets; a new rotation puts both offsets back to 0.
  editPlacement(edit: PlacementEdit): void {
    if (this.left) return;
    const latest = this.current.working;
    const config = { ...latest, ...edit };
    if (edit.rotation !== undefined && edit.rotation !== latest.rotation) {
      config.offsetX = 0;
      config.offsetY = 0;
    }
    this.dispatch({ type: 'placementEdited', config });
    this.placementDirty(true);
    this.sender.edit(config);
  }

  center(): void {
    this.editPlacement({ offsetX: 0, offsetY: 0 });
  }

  retryPlacement(): void {
    if (this.left) return;
    this.dispatch({ type: 'placementRetried' });
    void this.sender.retry(this.current.working);
  }

  async pick(folder: boolean): Promise<void> {
    const request = {
      op: 'pick',
      language: this.deps.language(),
      slot: this.deps.slot,
      folder,
      initial: this.current.working.path,
    };
    // Errors are in the error bar already.
    const reply = await this.deps.action(request).catch(() => null);
    const path = reply && pickedPath(reply);
    if (path !== null) this.editPlayback({ path });
  }

  // A drop of exactly one path while it is allowed (not running, controls
  // enabled) sets the path; any other drop is ignored.
  drop(paths: readonly string[], allowed: boolean): void {
    if (allowed && paths.length === 1) this.editPlayback({ path: paths[0]! });
  }

  // "保存设置", or "开始输出" with `start`: the placement in flight ends
  // first, so the control host sees "transform" before "saveConfig".
  async save(start: boolean): Promise<void> {
    if (this.left || this.current.saving) return;
    this.dispatch({ type: 'saveStarted' });
    this.sender.cancel();
    await this.sender.idle();
    const { slot } = this.deps;
    try {
      const reply = await this.deps.action({ op: 'saveConfig', slot, config: configJson(this.current.working) });
      if (this.left) return;
      this.dispatch({ type: 'saved', config: reply.config });
      this.placementDirty(false);
      this.deps.setMediaDirty(false);
      if (start) await this.deps.action({ op: 'start', slot });
    } catch (error) {
      this.dispatch({ type: 'saveFailed', message: messageOf(error) });
    } finally {
      this.dispatch({ type: 'saveEnded' });
    }
  }

  // Another slot or route: nothing more is sent and no late result counts.
  leave(): void {
    this.sender.cancel();
    this.left = true;
  }

  private placementDirty(dirty: boolean): void {
    if (!this.left) this.deps.setPlacementDirty(dirty);
  }

  private dispatch(event: MediaPageEvent): void {
    if (this.left) return;
    this.current = mediaPageReducer(this.current, event);
    for (const listener of this.listeners) listener();
  }
}
