// The page's only way to the native side: commands invoked with one
// argument object and answered once, window operations, and events. Under
// WebView2 it speaks through chrome.webview's messages; in the loopback host
// of the test build through POST /__cmd, with replies and events on one
// ordered event stream.

type Reply = { kind: 'reply'; id: number; ok: boolean; value?: unknown; error?: string };
type EventMessage = { kind: 'event'; name: string; payload: unknown };
type Outgoing =
  | { kind: 'invoke'; id: number; cmd: string; args: Record<string, unknown> }
  | { kind: 'window'; id: number; op: 'hide' | 'setTitle' | 'setTheme'; value: unknown };

interface WebViewChannel {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

type Pending = { resolve: (value: unknown) => void; reject: (error: Error) => void };

const webview: WebViewChannel | undefined = (globalThis as { chrome?: { webview?: WebViewChannel } }).chrome
  ?.webview;
const pending = new Map<number, Pending>();
const listeners = new Map<string, Set<(payload: unknown) => void>>();
let nextId = 1;
let streamOpen = false;
const queued: Outgoing[] = [];

function receive(data: unknown): void {
  const message = data as Reply | EventMessage;
  if (!message || typeof message !== 'object') return;
  if (message.kind === 'reply') {
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    if (message.ok) waiter.resolve(message.value ?? null);
    else waiter.reject(new Error(message.error ?? ''));
  } else if (message.kind === 'event') {
    for (const listener of listeners.get(message.name) ?? []) listener(message.payload);
  }
}

function post(message: Outgoing): void {
  if (webview) {
    webview.postMessage(message);
    return;
  }
  if (!streamOpen) {
    queued.push(message);
    return;
  }
  fetch('/__cmd', {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', 'X-QZ-Bridge': '1' },
    body: JSON.stringify(message),
  }).then(
    (response) => {
      if (!response.ok) fail(message.id, `bridge refused (${response.status})`);
    },
    (error: unknown) => fail(message.id, String(error)),
  );
}

function fail(id: number, text: string): void {
  const waiter = pending.get(id);
  if (!waiter) return;
  pending.delete(id);
  waiter.reject(new Error(text));
}

if (webview) {
  webview.addEventListener('message', (event) => receive(event.data));
} else {
  const stream = new EventSource('/__events');
  stream.onopen = () => {
    streamOpen = true;
    for (const message of queued.splice(0)) post(message);
  };
  stream.onmessage = (event) => receive(JSON.parse(event.data as string));
}

type WithoutId<T> = T extends unknown ? Omit<T, 'id'> : never;

function request(message: WithoutId<Outgoing>): Promise<unknown> {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    post({ ...message, id } as Outgoing);
  });
}

export function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return request({ kind: 'invoke', cmd, args });
}

export function listen(name: string, listener: (payload: unknown) => void): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(listener);
  return () => set.delete(listener);
}

export const appWindow = {
  hide: () => request({ kind: 'window', op: 'hide', value: null }),
  setTitle: (title: string) => request({ kind: 'window', op: 'setTitle', value: title }),
  setTheme: (theme: 'light' | 'dark' | null) => request({ kind: 'window', op: 'setTheme', value: theme }),
};
