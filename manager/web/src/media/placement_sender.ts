// The page's one placement sender: edits are debounced, then sent one
// "transform" at a time; edits made meanwhile collapse into one further
// request with the newest values. Each edit takes a new revision, and the
// outcome of a request whose revision is no longer the newest is ignored.

export const kPlacementDelayMs = 250;

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface Placement<C> {
  config: C;
  revision: number;
}

export interface PlacementPeer<C> {
  send(config: C): Promise<unknown>;
  // Called only for the newest revision.
  sent(reply: unknown): void;
  failed(error: unknown): void;
}

export class PlacementSender<C> {
  private revision = 0;
  private timer: unknown = undefined;
  private queued: Placement<C> | null = null;
  private running: Promise<void> | null = null;

  constructor(
    private readonly peer: PlacementPeer<C>,
    private readonly timers: Timers,
  ) {}

  get currentRevision(): number {
    return this.revision;
  }

  // A placement edit: a new revision, handed over once no edit followed
  // for 250 ms.
  edit(config: C): void {
    const revision = ++this.revision;
    this.clearTimer();
    this.timer = this.timers.setTimeout(() => {
      this.timer = undefined;
      void this.hand({ config, revision });
    }, kPlacementDelayMs);
  }

  // "重试调整": the config at the current revision, at once.
  retry(config: C): Promise<void> {
    return this.hand({ config, revision: this.revision });
  }

  // Nothing queued or pending is sent, and the outcome of a request in
  // flight is ignored. The running request, if any, still ends: see idle().
  cancel(): void {
    this.clearTimer();
    this.queued = null;
    ++this.revision;
  }

  // Resolves once no request is in flight.
  idle(): Promise<void> {
    return this.running ?? Promise.resolve();
  }

  hand(placement: Placement<C>): Promise<void> {
    this.queued = placement;
    if (!this.running) this.running = this.drain();
    return this.running;
  }

  private async drain(): Promise<void> {
    try {
      while (this.queued) {
        const { config, revision } = this.queued;
        this.queued = null;
        try {
          const reply = await this.peer.send(config);
          if (revision === this.revision) this.peer.sent(reply);
        } catch (error) {
          if (revision === this.revision) this.peer.failed(error);
        }
      }
    } finally {
      this.running = null;
    }
  }

  private clearTimer(): void {
    if (this.timer === undefined) return;
    this.timers.clearTimeout(this.timer);
    this.timer = undefined;
  }
}
