// One run of the release-notes viewer's content session over the
// manager's commands: the open, the close of what a superseded run opened,
// and the host through which the run's media are loaded and released. Over
// an injected invoke, clock and id source, so that it runs under node's
// test runner too.
import type { ReleaseBinding } from './release_document';
import { MediaLoadError, mediaErrorKind } from './media_errors';

export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
export interface ContentClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

// The answer of "release_content_open".
export interface ContentSession {
  sessionId?: string;
  document?: unknown;
  binding?: ReleaseBinding;
  releaseNotes?: Record<string, string>;
  displayedLocale?: string;
  errorCode?: string;
}
export type ViewerPhase = 'loading' | 'ready' | 'fallback';
export interface ViewerState {
  phase: ViewerPhase;
  data: ContentSession | null;
  errorCode: string;
}

export interface LoadedMedium {
  url: string;
  release: () => void;
}
export interface ContentHost {
  load(resourceId: string, signal: AbortSignal, onProgress: (downloaded: number, total: number) => void): Promise<LoadedMedium>;
  openLink(href: string): Promise<unknown>;
}

export const kStatusPollMs = 250;
const ignore = () => {};
const abortError = () => new DOMException('The load was cancelled.', 'AbortError');
const messageOf = (rejection: unknown) => (rejection instanceof Error ? rejection.message : rejection);

export interface ContentRun {
  fileId: string;
  language: string;
  invoke: Invoke;
  randomId: () => string;
  onState: (state: ViewerState) => void;
}

// Opens the session of one run; the returned function ends the run: its
// session is closed (by its id once known, else by the run's request id),
// and a result that arrives later is closed instead of shown.
export function openContentRun(run: ContentRun): () => void {
  const { invoke } = run;
  const requestId = run.randomId();
  let current = true;
  let sessionId: string | undefined;
  const close = (args: Record<string, unknown>) => void invoke('release_content_close', args).catch(ignore);
  run.onState({ phase: 'loading', data: null, errorCode: '' });
  invoke('release_content_open', { fileId: run.fileId, language: run.language, requestId }).then(
    (value) => {
      const data = (value && typeof value === 'object' ? value : {}) as ContentSession;
      const id = typeof data.sessionId === 'string' ? data.sessionId : undefined;
      if (!current) {
        if (id) close({ sessionId: id });
        return;
      }
      sessionId = id;
      const ready = !!id && data.document !== undefined && !!data.binding;
      run.onState({ phase: ready ? 'ready' : 'fallback', data, errorCode: data.errorCode ?? '' });
    },
    (rejection) => {
      if (!current) return;
      const code = messageOf(rejection);
      run.onState({ phase: 'fallback', data: null, errorCode: typeof code === 'string' && code ? code : 'CONTENT_UNAVAILABLE' });
    },
  );
  return () => {
    if (!current) return;
    current = false;
    close(sessionId ? { sessionId } : { requestId });
  };
}

// The host of one session: loads with their progress and cancel, each
// medium's token released once, and the links the document names.
export function contentHost(sessionId: string, invoke: Invoke, clock: ContentClock, randomId: () => string): ContentHost {
  return {
    async load(resourceId, signal, onProgress) {
      if (signal.aborted) throw abortError();
      const requestId = randomId();
      let settled = false;
      let timer: unknown;
      const cancel = () => void invoke('release_content_cancel', { sessionId, requestId }).catch(ignore);
      signal.addEventListener('abort', cancel);
      // Chained: the next poll is set once the previous one has answered.
      const poll = () => {
        timer = clock.setTimeout(() => {
          if (settled || signal.aborted) return;
          invoke('release_content_status', { sessionId, requestId })
            .then((status) => {
              const s = (status ?? {}) as { downloaded?: unknown; total?: unknown };
              if (!settled && !signal.aborted && typeof s.downloaded === 'number' && typeof s.total === 'number')
                onProgress(s.downloaded, s.total);
            }, ignore)
            .then(() => {
              if (!settled && !signal.aborted) poll();
            });
        }, kStatusPollMs);
      };
      poll();
      try {
        const loaded = (await invoke('release_content_load', { sessionId, resourceId, requestId })) as {
          url?: unknown;
          token?: unknown;
        } | null;
        let released = false;
        const release = () => {
          if (released) return;
          released = true;
          invoke('release_content_release', { sessionId, token: loaded?.token }).catch(ignore);
        };
        if (signal.aborted) {
          release();
          throw abortError();
        }
        return { url: typeof loaded?.url === 'string' ? loaded.url : '', release };
      } catch (error) {
        if (signal.aborted) throw abortError();
        if (error instanceof MediaLoadError) throw error;
        throw new MediaLoadError(mediaErrorKind(messageOf(error)));
      } finally {
        settled = true;
        clock.clearTimeout(timer);
        signal.removeEventListener('abort', cancel);
      }
    },
    openLink: (href) => invoke('release_content_open_link', { sessionId, href }),
  };
}

// A load's share done, clamped to 0..1; none while the total is unknown.
export function loadProgress(downloaded: number, total: number): number | undefined {
  if (!(total > 0)) return undefined;
  return Math.min(1, Math.max(0, downloaded / total));
}
