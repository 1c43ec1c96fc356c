// The file input's settings of one camera as the page edits them, the
// choices its lists offer, and the full path of the file that plays.
import { isObject, type JsonObject } from '../control/snapshot';

export interface MediaConfig {
  path: string;
  mode: number;
  width: number;
  height: number;
  fps: number;
  // As typed: a fraction or an empty field (NaN, sent as null) is the
  // control host's to refuse.
  imageSeconds: number;
  rotation: number;
  offsetX: number;
  offsetY: number;
}

export const kDefaultConfig: MediaConfig = {
  path: '',
  mode: 0,
  width: 1920,
  height: 1080,
  fps: 30,
  imageSeconds: 5,
  rotation: 0,
  offsetX: 0,
  offsetY: 0,
};

const kNumberKeys = ['mode', 'width', 'height', 'fps', 'imageSeconds', 'rotation', 'offsetX', 'offsetY'] as const;

// A config from the control host: each key of the right type is taken,
// every other one keeps its value from `base`.
export function readConfig(value: unknown, base: MediaConfig = kDefaultConfig): MediaConfig {
  const c = isObject(value) ? value : {};
  const next = { ...base };
  if (typeof c.path === 'string') next.path = c.path;
  for (const key of kNumberKeys) {
    const v = c[key];
    if (Number.isSafeInteger(v)) next[key] = v as number;
  }
  return next;
}

// The nine keys the control host accepts, and no other.
export function configJson(config: MediaConfig): JsonObject {
  const { path, mode, width, height, fps, imageSeconds, rotation, offsetX, offsetY } = config;
  return { fps, height, imageSeconds, mode, offsetX, offsetY, path, rotation, width };
}

export const kModes: readonly [number, string][] = [
  [0, '单个文件循环'],
  [1, '整个文件夹顺序循环'],
  [2, '每次开始输出随机选一个文件循环'],
];
export const kSizes: readonly [number, number][] = [
  [1920, 1080],
  [1080, 1920],
  [3840, 2160],
  [2160, 3840],
];
export const kFrameRates: readonly number[] = [30, 60];
export const kRotations: readonly number[] = [0, 90, 180, 270];
export const kOffsetLimit = 4096;

// The full path of the playing file: the stored path itself for one file,
// else the file (a final component) inside the stored folder.
export function playingFilePath(stored: MediaConfig, file: string): string {
  if (!file) return '';
  if (stored.mode === 0) return stored.path;
  return `${stored.path.replace(/\/+$/, '')}/${file}`;
}
