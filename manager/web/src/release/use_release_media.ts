// `useReleaseMedia`: one picture or video of a release document, loaded
// through the session's host while active, its token held from "ready"
// until the medium goes away or fails.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { ContentHost, LoadedMedium } from './content_session';
import { loadProgress } from './content_session';
import { MediaLoadError, isMediaUrl, type MediaErrorKind } from './media_errors';

export type MediaState =
  | { phase: 'waiting' }
  | { phase: 'loading'; progress?: number }
  | { phase: 'ready'; url: string }
  | { phase: 'error'; kind: MediaErrorKind };

export interface ReleaseMedia {
  state: MediaState;
  // An element that cannot show the medium: released, "unsupported".
  fail: () => void;
}

export function useReleaseMedia(
  resourceId: string,
  host: ContentHost | null,
  active: boolean,
  attempt: number,
  onRelease?: () => void,
): ReleaseMedia {
  const [state, setState] = useState<MediaState>({ phase: 'waiting' });
  const held = useRef<LoadedMedium | null>(null);
  const releaser = useRef(onRelease);
  releaser.current = onRelease;

  const letGo = useCallback(() => {
    releaser.current?.();
    held.current?.release();
    held.current = null;
  }, []);

  useEffect(() => {
    if (!active || !host) {
      setState({ phase: 'waiting' });
      return undefined;
    }
    const controller = new AbortController();
    setState({ phase: 'loading' });
    host
      .load(resourceId, controller.signal, (downloaded, total) =>
        setState((s) => (s.phase === 'loading' ? { phase: 'loading', progress: loadProgress(downloaded, total) } : s)),
      )
      .then(
        (medium) => {
          if (controller.signal.aborted) {
            medium.release();
          } else if (!isMediaUrl(medium.url)) {
            medium.release();
            setState({ phase: 'error', kind: 'integrity' });
          } else {
            held.current = medium;
            setState({ phase: 'ready', url: medium.url });
          }
        },
        (error: unknown) => {
          if (controller.signal.aborted) return;
          setState({ phase: 'error', kind: error instanceof MediaLoadError ? error.kind : 'unavailable' });
        },
      );
    return () => {
      controller.abort();
      letGo();
    };
  }, [resourceId, host, active, attempt, letGo]);

  const fail = useCallback(() => {
    letGo();
    setState({ phase: 'error', kind: 'unsupported' });
  }, [letGo]);
  return { state, fail };
}
