// The control host's "snapshot" state as the pages read it. The reply comes
// from another process: every field is checked and a missing or mistyped
// one takes its empty value, so that a damaged snapshot draws as an idle
// camera instead of breaking the page.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

export interface AppEntry {
  name: string;
  pid: number;
  connections: number;
}

export interface MediaStatus {
  running: boolean;
  stopping: boolean;
  waiting: boolean;
  offline: boolean;
  orientation: boolean;
  mismatches: number;
  message: string;
  file: string;
  decoder: string;
  notice: string;
}

export interface SlotSnapshot {
  slot: number;
  name: string;
  enabled: boolean;
  busy: boolean;
  producer: boolean;
  consumer: boolean;
  apps: AppEntry[];
  // The slot's stored file-input settings, as the control host sent them.
  config: JsonObject;
  media: MediaStatus;
}

export interface Snapshot {
  slots: SlotSnapshot[];
  pending: boolean;
  operationSlot: number;
  configError: string;
  operationError: string;
  mediaRunning: boolean;
}

export const kSlotCount = 4;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const flag = (value: unknown) => value === true;
const integer = (value: unknown, empty: number) => (Number.isSafeInteger(value) ? (value as number) : empty);

function readApp(value: unknown): AppEntry | null {
  if (!isObject(value)) return null;
  return { name: text(value.name), pid: integer(value.pid, 0), connections: integer(value.connections, 0) };
}

function readMedia(value: unknown): MediaStatus {
  const m = isObject(value) ? value : {};
  return {
    running: flag(m.running),
    stopping: flag(m.stopping),
    waiting: flag(m.waiting),
    offline: flag(m.offline),
    orientation: flag(m.orientation),
    mismatches: integer(m.mismatches, 0),
    message: text(m.message),
    file: text(m.file),
    decoder: text(m.decoder),
    notice: text(m.notice),
  };
}

function readSlot(value: unknown, slot: number): SlotSnapshot {
  const s = isObject(value) ? value : {};
  const apps = Array.isArray(s.apps) ? s.apps.map(readApp).filter((a): a is AppEntry => a !== null) : [];
  return {
    slot,
    name: text(s.name),
    enabled: flag(s.enabled),
    busy: flag(s.busy),
    producer: flag(s.producer),
    consumer: flag(s.consumer),
    apps,
    config: isObject(s.config) ? s.config : {},
    media: readMedia(s.media),
  };
}

// The "state" of a snapshot reply, or null when it is no object. Slots are
// taken by position, always four.
export function readSnapshot(value: unknown): Snapshot | null {
  if (!isObject(value)) return null;
  const slots = Array.isArray(value.slots) ? value.slots : [];
  return {
    slots: Array.from({ length: kSlotCount }, (_, k) => readSlot(slots[k], k)),
    pending: flag(value.pending),
    operationSlot: integer(value.operationSlot, -1),
    configError: text(value.configError),
    operationError: text(value.operationError),
    mediaRunning: flag(value.mediaRunning),
  };
}
