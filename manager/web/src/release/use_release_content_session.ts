// `useReleaseContentSession`: the viewer's content session for one
// release file and language, open while the page and the window are
// visible, opened again on a retry and when the manager says the
// release's content changed.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { invoke, listen } from '../bridge';
import { contentHost, openContentRun, type ContentClock, type ContentHost, type ViewerState } from './content_session';

const clock: ContentClock = {
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};
const randomId = () => crypto.randomUUID();
const pageVisible = () => document.visibilityState !== 'hidden';

export interface ReleaseContentSession {
  state: ViewerState;
  host: ContentHost | null;
  visible: boolean;
  retry: () => void;
}

export function useReleaseContentSession(fileId: string, language: string): ReleaseContentSession {
  const [documentVisible, setDocumentVisible] = useState(pageVisible);
  const [windowVisible, setWindowVisible] = useState(true);
  const [attempt, setAttempt] = useState(0);
  const [state, setState] = useState<ViewerState>({ phase: 'loading', data: null, errorCode: '' });
  const active = documentVisible && windowVisible;

  useEffect(() => {
    const shown = () => setDocumentVisible(pageVisible());
    document.addEventListener('visibilitychange', shown);
    const stopVisibility = listen('release-content-visibility', (payload) => {
      const visible = (payload as { visible?: unknown } | null)?.visible;
      if (typeof visible === 'boolean') setWindowVisible(visible);
    });
    const stopChanged = listen('release-content-changed', (payload) => {
      if ((payload as { fileId?: unknown } | null)?.fileId === fileId) setAttempt((a) => a + 1);
    });
    return () => {
      document.removeEventListener('visibilitychange', shown);
      stopVisibility();
      stopChanged();
    };
  }, [fileId]);

  useEffect(() => {
    if (!active) {
      setState({ phase: 'fallback', data: null, errorCode: '' });
      return undefined;
    }
    return openContentRun({ fileId, language, invoke, randomId, onState: setState });
  }, [fileId, language, attempt, active]);

  const sessionId = state.data?.sessionId;
  const host = useMemo(() => (sessionId ? contentHost(sessionId, invoke, clock, randomId) : null), [sessionId]);
  return { state, host, visible: active, retry: () => setAttempt((a) => a + 1) };
}
