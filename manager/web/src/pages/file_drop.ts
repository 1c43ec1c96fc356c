// Native paths of files dropped on the window. A browser's drop carries no
// path: under WebView2 the page posts the dropped File objects with a
// message and the host answers with their paths in the "files-dropped"
// event; the test build's hook hands paths over in place of a drop.
import { listen } from '../bridge';

interface FileChannel {
  postMessageWithAdditionalObjects?(message: unknown, objects: ArrayLike<unknown>): void;
}

const channel = (globalThis as { chrome?: { webview?: FileChannel } }).chrome?.webview;
const listeners = new Set<(paths: string[]) => void>();

export function dropPaths(paths: readonly string[]): void {
  for (const listener of listeners) listener([...paths]);
}

listen('files-dropped', (payload) => {
  const paths = (payload as { paths?: unknown } | null)?.paths;
  if (Array.isArray(paths) && paths.every((p) => typeof p === 'string')) dropPaths(paths);
});

// The window takes every drop itself, so that the engine never opens a
// dropped file as a page.
function take(event: DragEvent): void {
  event.preventDefault();
  const files = event.dataTransfer?.files;
  if (event.type === 'drop' && files && files.length > 0)
    channel?.postMessageWithAdditionalObjects?.({ kind: 'drop' }, files);
}

export function onDroppedPaths(listener: (paths: string[]) => void): () => void {
  listeners.add(listener);
  window.addEventListener('dragover', take);
  window.addEventListener('drop', take);
  return () => {
    listeners.delete(listener);
    window.removeEventListener('dragover', take);
    window.removeEventListener('drop', take);
  };
}
