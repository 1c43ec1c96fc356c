// The control client: `control` requests with their in-flight keys, and
// the snapshot poll, over an injected invoke and clock so that it runs
// under node's test runner too.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type Reply = { ok?: unknown; error?: unknown; state?: Snapshot; [key: string]: unknown };

export interface AppEntry {
  name: string;
  pid: number;
  connections: number;
}
export interface SlotSnapshot {
  slot: number;
  name: string;
  enabled: boolean;
  busy: boolean;
  producer: boolean;
  consumer: boolean;
  apps: AppEntry[];
  config: Record<string, Json>;
  media: { running: boolean; stopping: boolean; waiting: boolean; message: string; file: string };
}
export interface Snapshot {
  slots: SlotSnapshot[];
  pending: boolean;
  operationSlot: number;
  configError: string;
  operationError: string;
  mediaRunning: boolean;
}

export const kInFlightText = '此操作正在处理，请稍候。';
export const kIncompleteText = '操作未完成，请重试。';

export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
export interface Clock {
  setTimeout(fn: () => void, ms: number): unknown;
}

// `invokeControl`: a reply without "ok" true is an error.
export async function invokeControl(invoke: Invoke, request: Record<string, unknown>): Promise<Reply> {
  const reply = (await invoke('control', { request })) as Reply | null;
  if (!reply || typeof reply !== 'object' || Array.isArray(reply)) throw new Error(kIncompleteText);
  if (reply.ok !== true) throw new Error(typeof reply.error === 'string' && reply.error ? reply.error : kIncompleteText);
  return reply;
}

export function inFlightKey(request: Record<string, unknown>): string {
  const slot = typeof request.slot === 'number' ? String(request.slot) : '';
  return `${String(request.op)}:${slot}`;
}

export interface ControlEvents {
  snapshot(state: Snapshot): void;
  stale(): void;
  error(text: string): void;
  inFlight(keys: ReadonlySet<string>): void;
}

export class ControlClient {
  private readonly keys = new Set<string>();
  private generation = 0;
  private stopped = false;
  shutdownSent = false;

  constructor(
    private readonly invoke: Invoke,
    private readonly clock: Clock,
    private readonly events: ControlEvents,
  ) {}

  get inFlight(): ReadonlySet<string> {
    return this.keys;
  }

  async refreshSnapshot(): Promise<Snapshot | undefined> {
    const g = this.generation;
    const reply = await invokeControl(this.invoke, { op: 'snapshot' });
    if (reply.state && this.generation === g) this.events.snapshot(reply.state);
    return reply.state;
  }

  async action(request: Record<string, unknown>): Promise<Reply> {
    const key = inFlightKey(request);
    if (this.keys.has(key)) throw new Error(kInFlightText);
    this.keys.add(key);
    this.events.inFlight(this.keys);
    try {
      const reply = await invokeControl(this.invoke, request);
      if (request.op === 'shutdown') this.shutdownSent = true;
      else if (!['logs', 'pick', 'transform'].includes(String(request.op))) await this.refreshSnapshot();
      return reply;
    } catch (error) {
      if (request.op !== 'transform') this.events.error((error as Error).message);
      throw error;
    } finally {
      this.keys.delete(key);
      this.events.inFlight(this.keys);
    }
  }

  // One pass per second: none while a request runs, none after shutdown.
  startPolling(): void {
    const pass = async () => {
      if (this.stopped) return;
      if (this.keys.size === 0 && !this.shutdownSent) {
        try {
          await this.refreshSnapshot();
        } catch {
          this.events.stale();
        }
      }
      this.clock.setTimeout(pass, 1000);
    };
    void pass();
  }

  stopPolling(): void {
    this.stopped = true;
  }
}
