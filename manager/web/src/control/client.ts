// The control client: `control` requests with their in-flight keys, the
// chain of device operations, and the snapshot poll with its stale state.
// It keeps the camera state the pages draw and tells its subscribers of
// every change. `invoke` and the clock are injected, so that it runs under
// node's test runner as in the page.
import { isObject, readSnapshot, type JsonObject, type Snapshot } from './snapshot';

export const kInFlightText = '此操作正在处理，请稍候。';
export const kIncompleteText = '操作未完成，请重试。';

export const kPollPeriodMs = 1000;
export const kPendingPollMs = 300;

export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
export interface Clock {
  setTimeout(fn: () => void, ms: number): unknown;
}

export type ControlRequest = { op: string; slot?: number; [key: string]: unknown };
export type Reply = JsonObject;

// Device operations run one after another, each once the control host
// reports no pending one.
const kDeviceOps = new Set(['enable', 'rename', 'sync']);
// Requests whose reply changes no camera state.
const kNoRefreshOps = new Set(['logs', 'pick', 'transform']);

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// `control` with one request: the reply when its "ok" is true, else an
// error with its "error" text. A reply that is no object is no answer.
export async function invokeControl(invoke: Invoke, request: ControlRequest): Promise<Reply> {
  const reply = await invoke('control', { request });
  if (!isObject(reply)) throw new Error(kIncompleteText);
  if (reply.ok !== true) throw new Error(typeof reply.error === 'string' && reply.error ? reply.error : kIncompleteText);
  return reply;
}

// "op:slot", nothing after the colon without a numeric slot.
export function inFlightKey(request: { op: string; slot?: unknown }): string {
  return `${request.op}:${typeof request.slot === 'number' ? request.slot : ''}`;
}

export interface ControlView {
  snapshot: Snapshot | null;
  // The last poll failed: actions are disabled, the pages keep the last snapshot.
  stale: boolean;
  // The bar saying that camera status is unavailable, with the poll's text.
  unavailable: boolean;
  pollError: string;
  // The last action error, shown until closed or replaced.
  errorText: string;
  inFlight: ReadonlySet<string>;
  // A "shutdown" succeeded: polling has stopped for good.
  shutdownSent: boolean;
  // +1 whenever a reply's config is written into the snapshot.
  configGeneration: number;
}

export class ControlClient {
  private current: ControlView = {
    snapshot: null,
    stale: false,
    unavailable: false,
    pollError: '',
    errorText: '',
    inFlight: new Set(),
    shutdownSent: false,
    configGeneration: 0,
  };
  private readonly listeners = new Set<() => void>();
  private readonly keys = new Set<string>();
  private deviceChain: Promise<unknown> = Promise.resolve();
  private polling = false;

  constructor(
    private readonly invoke: Invoke,
    private readonly clock: Clock,
  ) {}

  get view(): ControlView {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  busy(op: string, slot?: number): boolean {
    return this.keys.has(inFlightKey({ op, slot }));
  }

  get working(): boolean {
    return this.keys.size > 0;
  }

  setErrorText(errorText: string): void {
    this.update({ errorText });
  }

  // Runs one request with its key in flight; the reply, or the error after
  // it went to the error text ("transform" keeps its errors to its page).
  async action(request: ControlRequest): Promise<Reply> {
    const key = inFlightKey(request);
    // Refused without a word: the pages' buttons are disabled meanwhile.
    if (this.keys.has(key)) throw new Error(kInFlightText);
    this.keys.add(key);
    this.update({ inFlight: new Set(this.keys) });
    try {
      if (!kDeviceOps.has(request.op)) return await this.run(request);
      const body = () => this.run(request);
      const result = this.deviceChain.then(body, body);
      this.deviceChain = result.catch(() => {});
      return await result;
    } catch (error) {
      if (request.op !== 'transform') this.update({ errorText: messageOf(error) });
      throw error;
    } finally {
      this.keys.delete(key);
      this.update({ inFlight: new Set(this.keys) });
    }
  }

  // The confirmed exit's "shutdown", sent once; its failure is already in
  // the error text.
  async shutdown(): Promise<void> {
    if (this.current.shutdownSent) return;
    await this.action({ op: 'shutdown', stopMedia: true }).catch(() => {});
  }

  // Sends a snapshot request and applies its state unless a config was
  // patched meanwhile (the state may carry the old one). Throws as the
  // request does.
  async refreshSnapshot(): Promise<Snapshot | null> {
    const generation = this.current.configGeneration;
    const reply = await invokeControl(this.invoke, { op: 'snapshot' });
    const snapshot = readSnapshot(reply.state);
    if (snapshot && this.current.configGeneration === generation)
      this.update({ snapshot, stale: false, unavailable: false, pollError: '' });
    return snapshot;
  }

  patchSlotConfig(slot: number, config: JsonObject): void {
    const snapshot = this.current.snapshot;
    this.update({
      configGeneration: this.current.configGeneration + 1,
      snapshot: snapshot && { ...snapshot, slots: snapshot.slots.map((s) => (s.slot === slot ? { ...s, config } : s)) },
    });
  }

  // One pass now, then one a second after each pass ends; a pass is skipped
  // while a request runs, and none follows a successful shutdown.
  start(): void {
    if (this.polling) return;
    this.polling = true;
    const pass = async () => {
      if (!this.polling || this.current.shutdownSent) return;
      if (this.keys.size === 0) await this.poll();
      if (this.polling && !this.current.shutdownSent) this.clock.setTimeout(pass, kPollPeriodMs);
    };
    void pass();
  }

  stop(): void {
    this.polling = false;
  }

  // "重试连接": one poll at once.
  retry(): Promise<void> {
    return this.poll();
  }

  private async poll(): Promise<void> {
    try {
      await this.refreshSnapshot();
    } catch (error) {
      this.pollFailed(error);
    }
  }

  private pollFailed(error: unknown): void {
    this.update({ stale: true, unavailable: true, pollError: messageOf(error) });
  }

  private async run(request: ControlRequest): Promise<Reply> {
    if (kDeviceOps.has(request.op)) await this.waitWhilePending();
    const reply = await invokeControl(this.invoke, request);
    if (isObject(reply.config) && typeof request.slot === 'number') this.patchSlotConfig(request.slot, reply.config);
    if (request.op === 'shutdown') this.update({ shutdownSent: true });
    // The request succeeded whatever the follow-up poll meets.
    else if (!kNoRefreshOps.has(request.op)) await this.poll();
    return reply;
  }

  // Polls every 300 ms until the control host reports no pending device
  // operation; a failed poll, or a reply without a state, ends the wait
  // with an error.
  private async waitWhilePending(): Promise<void> {
    for (;;) {
      let snapshot: Snapshot | null;
      try {
        snapshot = await this.refreshSnapshot();
      } catch (error) {
        this.pollFailed(error);
        throw error;
      }
      if (!snapshot) throw new Error(kIncompleteText);
      if (!snapshot.pending) return;
      await new Promise<void>((resolve) => this.clock.setTimeout(resolve, kPendingPollMs));
    }
  }

  private update(patch: Partial<ControlView>): void {
    this.current = { ...this.current, ...patch };
    for (const listener of this.listeners) listener();
  }
}
