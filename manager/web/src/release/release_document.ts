// A release content document as the viewer renders it, and its check in
// the page: the manager has verified it already; the page checks its shape,
// its budgets and its binding once more before anything is drawn.
import { releaseHosts, type ReleaseHosts } from './release_hosts';

export type Mark = 'strong' | 'em' | 'code';
export interface InlineRun {
  text: string;
  marks?: Mark[];
  href?: string;
}
export interface ListBlock {
  type: 'list';
  ordered: boolean;
  items: { content: InlineRun[]; children?: ListBlock }[];
}
export type ContentBlock =
  | { type: 'paragraph' | 'quote'; content: InlineRun[] }
  | { type: 'heading'; level: 2 | 3; content: InlineRun[] }
  | ListBlock
  | { type: 'image'; resourceId: string; alt: string; caption?: string }
  | { type: 'video'; resourceId: string; posterId: string; title: string; summary: string };

export interface ReleaseBinding {
  productId: string;
  platform: string;
  architecture: string;
  version: string;
  fileId: string;
  sha256: string;
  sizeBytes: number;
  buildRevision?: number;
}
export interface VideoProfile {
  codec: 'h264';
  profile: string;
  level: number;
  pixelFormat: 'yuv420p';
  colorSpace: 'sdr';
  audioCodec: 'aac' | null;
  durationMs: number;
  frameRateNumerator: number;
  frameRateDenominator: number;
}
export interface ReleaseResource {
  id: string;
  revision: 1;
  kind: 'image' | 'video';
  productId: string;
  url: string;
  sha256: string;
  sizeBytes: number;
  mimeType: string;
  width: number;
  height: number;
  video?: VideoProfile;
}
export interface ReleaseDocument {
  schemaVersion: 1;
  profile: string;
  contentId: string;
  revision: number;
  locale: 'zh-CN' | 'en';
  binding: ReleaseBinding;
  blocks: ContentBlock[];
  resources: ReleaseResource[];
}

export const kContentProfile = 'vennadel-release-content-v1';
const kDocumentBytes = 65_536;
const kMaxNodes = 200;
const kMaxDepth = 6;
const kTextBytes = 8_192;
const kAllResourcesBytes = 104_857_600;
const kImage = { bytes: 10_485_760, edge: 4_096, pixels: 16_000_000 };
const kVideo = { bytes: 52_428_800, longEdge: 1_920, shortEdge: 1_080, durationMs: 90_000, fps: 30 };
const kH264Levels = [10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41];

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const sha256 = /^[0-9a-f]{64}$/;
const productId = /^[a-z0-9][a-z0-9-]{0,119}$/;
const platform = /^[a-z][a-z0-9-]{0,31}$/;
const architecture = /^[a-z0-9][a-z0-9-]{0,31}$/;
const version = /^[0-9]+\.[0-9]+\.[0-9]+(?:-[a-zA-Z0-9.-]+)?(?:\+[a-zA-Z0-9.-]+)?$/;
const group = '[a-z0-9]+(?:-[a-z0-9]+)*';
const softwarePath = new RegExp(`^software/${group}$`);
const helpPath = new RegExp(`^help/${group}(?:/${group})*$`);
// C0 controls but tab, line feed and carriage return; DEL; a surrogate
// half without its other half.
const forbidden = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

const encoder = new TextEncoder();
export const utf8Bytes = (text: string) => encoder.encode(text).length;

class DocumentError extends Error {}
function fail(what: string): never {
  throw new DocumentError(what);
}

type Json = Record<string, unknown>;

function record(value: unknown, required: string[], optional: string[] = []): Json {
  if (!value || typeof value !== 'object' || Array.isArray(value)) fail('not an object');
  const keys = Object.keys(value);
  const known = new Set([...required, ...optional]);
  if (!required.every((k) => Object.prototype.hasOwnProperty.call(value, k)) || !keys.every((k) => known.has(k)))
    fail('missing or unknown field');
  return value as Json;
}

function integer(value: unknown, min: number, max: number, what: string): number {
  if (!Number.isSafeInteger(value) || (value as number) < min || (value as number) > max) fail(what);
  return value as number;
}

function matches(value: unknown, pattern: RegExp, what: string): string {
  if (typeof value !== 'string' || !pattern.test(value)) fail(what);
  return value;
}

// Texts: not empty, within their budget, no controls or lone surrogates;
// not blank unless `blank` (run texts).
function text(value: unknown, budget: number, what: string, blank = false): string {
  if (typeof value !== 'string' || value === '' || utf8Bytes(value) > budget || forbidden.test(value)) fail(what);
  if (!blank && value.trim() === '') fail(what);
  return value;
}

export function isContentLink(href: unknown, websitePrefix: string): boolean {
  if (typeof href !== 'string' || href.length > 256 || !websitePrefix || !href.startsWith(websitePrefix))
    return false;
  const path = href.slice(websitePrefix.length);
  return softwarePath.test(path) || helpPath.test(path);
}

function checkBinding(value: unknown, expected: ReleaseBinding): void {
  const b = record(
    value,
    ['productId', 'platform', 'architecture', 'version', 'fileId', 'sha256', 'sizeBytes'],
    ['buildRevision'],
  );
  matches(b.productId, productId, 'productId');
  matches(b.platform, platform, 'platform');
  matches(b.architecture, architecture, 'architecture');
  if (matches(b.version, version, 'version').length > 80) fail('version');
  matches(b.fileId, uuid, 'fileId');
  matches(b.sha256, sha256, 'sha256');
  integer(b.sizeBytes, 1, Number.MAX_SAFE_INTEGER, 'sizeBytes');
  if ('buildRevision' in b) integer(b.buildRevision, 0, Number.MAX_SAFE_INTEGER, 'buildRevision');
  const fields = ['productId', 'platform', 'architecture', 'version', 'fileId', 'sha256', 'sizeBytes', 'buildRevision'];
  const given = expected as unknown as Json;
  if (!fields.every((k) => b[k] === given[k])) fail('binding differs from the release');
}

function checkVideo(value: unknown): void {
  const v = record(value, [
    'codec', 'profile', 'level', 'pixelFormat', 'colorSpace', 'audioCodec', 'durationMs',
    'frameRateNumerator', 'frameRateDenominator',
  ]);
  if (v.codec !== 'h264' || !['baseline', 'main', 'high'].includes(v.profile as string)) fail('video codec');
  if (!kH264Levels.includes(v.level as number)) fail('video level');
  if (v.pixelFormat !== 'yuv420p' || v.colorSpace !== 'sdr') fail('video format');
  if (v.audioCodec !== null && v.audioCodec !== 'aac') fail('audio codec');
  integer(v.durationMs, 1, kVideo.durationMs, 'video duration');
  const num = integer(v.frameRateNumerator, 1, 1_000_000, 'frame rate');
  const den = integer(v.frameRateDenominator, 1, 1_000_000, 'frame rate');
  if (num > kVideo.fps * den) fail('frame rate');
}

function checkResources(value: unknown, hosts: ReleaseHosts): Map<string, 'image' | 'video'> {
  if (!Array.isArray(value) || value.length > 9) fail('resources');
  const kinds = new Map<string, 'image' | 'video'>();
  let total = 0;
  for (const item of value) {
    const r = record(
      item,
      ['id', 'revision', 'kind', 'productId', 'url', 'sha256', 'sizeBytes', 'mimeType', 'width', 'height'],
      ['video'],
    );
    const id = matches(r.id, uuid, 'resource id');
    const product = matches(r.productId, productId, 'resource productId');
    const digest = matches(r.sha256, sha256, 'resource sha256');
    integer(r.revision, 1, 1, 'resource revision');
    if (r.kind !== 'image' && r.kind !== 'video') fail('resource kind');
    const image = r.kind === 'image';
    const size = integer(r.sizeBytes, 1, image ? kImage.bytes : kVideo.bytes, 'resource size');
    const edge = image ? kImage.edge : kVideo.longEdge;
    const width = integer(r.width, 1, edge, 'resource width');
    const height = integer(r.height, 1, edge, 'resource height');
    if (image ? width * height > kImage.pixels : Math.min(width, height) > kVideo.shortEdge) fail('resource size');
    if (r.mimeType !== (image ? 'image/webp' : 'video/mp4')) fail('resource type');
    const url = `${hosts.downloadsBase}/assets/${product}/${id}/${digest}${image ? '.webp' : '.mp4'}`;
    if (r.url !== url) fail('resource url');
    if (image) {
      if ('video' in r) fail('an image with video');
    } else {
      if (!('video' in r)) fail('a video without its profile');
      checkVideo(r.video);
    }
    if (kinds.has(id)) fail('resource ids repeat');
    kinds.set(id, r.kind);
    total += size;
  }
  if (total > kAllResourcesBytes) fail('resources too large');
  return kinds;
}

// Walks the block tree: node and depth budgets, shapes, texts, links and
// media references.
class BlockCheck {
  private nodes = 0;
  private readonly used = new Set<string>();
  private images = 0;
  private videos = 0;

  constructor(
    private readonly kinds: Map<string, 'image' | 'video'>,
    private readonly websitePrefix: string,
  ) {}

  private node(depth: number): void {
    if (++this.nodes > kMaxNodes || depth > kMaxDepth) fail('too many nodes or too deep');
  }

  private reference(id: unknown, kind: 'image' | 'video'): void {
    if (typeof id !== 'string' || this.kinds.get(id) !== kind) fail('media reference');
    this.used.add(id);
    if (kind === 'image' ? ++this.images > 8 : ++this.videos > 1) fail('too many media references');
  }

  private runs(value: unknown, depth: number): void {
    if (!Array.isArray(value) || value.length < 1 || value.length > 200) fail('content');
    for (const item of value) {
      this.node(depth);
      const run = record(item, ['text'], ['marks', 'href']);
      text(run.text, kTextBytes, 'run text', true);
      if ('marks' in run) {
        const marks = run.marks;
        if (!Array.isArray(marks) || marks.length > 3 || new Set(marks).size !== marks.length) fail('marks');
        if (!marks.every((m) => m === 'strong' || m === 'em' || m === 'code')) fail('marks');
      }
      if ('href' in run && !isContentLink(run.href, this.websitePrefix)) fail('link');
    }
  }

  private list(value: unknown, depth: number, nested: boolean): void {
    const list = record(value, ['type', 'ordered', 'items']);
    if (list.type !== 'list') fail('block type');
    if (typeof list.ordered !== 'boolean') fail('ordered');
    const items = list.items;
    if (!Array.isArray(items) || items.length < 1 || items.length > 200) fail('items');
    for (const entry of items) {
      this.node(depth + 1);
      const item = record(entry, ['content'], ['children']);
      this.runs(item.content, depth + 2);
      if ('children' in item) {
        if (nested) fail('a list too deep');
        this.node(depth + 2);
        this.list(item.children, depth + 2, true);
      }
    }
  }

  block(value: unknown): void {
    const type = value && typeof value === 'object' ? (value as Json).type : undefined;
    if (type === 'list') {
      this.node(1);
      this.list(value, 1, false);
      return;
    }
    this.node(1);
    if (type === 'paragraph' || type === 'quote') {
      this.runs(record(value, ['type', 'content']).content, 2);
    } else if (type === 'heading') {
      const b = record(value, ['type', 'level', 'content']);
      integer(b.level, 2, 3, 'heading level');
      this.runs(b.content, 2);
    } else if (type === 'image') {
      const b = record(value, ['type', 'resourceId', 'alt'], ['caption']);
      this.reference(b.resourceId, 'image');
      text(b.alt, 1_200, 'alt');
      if ('caption' in b) text(b.caption, 1_200, 'caption');
    } else if (type === 'video') {
      const b = record(value, ['type', 'resourceId', 'posterId', 'title', 'summary']);
      this.reference(b.resourceId, 'video');
      this.reference(b.posterId, 'image');
      text(b.title, 600, 'title');
      text(b.summary, 2_400, 'summary');
    } else {
      fail('block type');
    }
  }

  allReferenced(): boolean {
    return this.used.size === this.kinds.size;
  }
}

// `validateReleaseDocument`: the document when it passes every rule, else
// an error naming the first rule it breaks.
export function validateReleaseDocument(
  document: unknown,
  binding: ReleaseBinding,
  hosts: ReleaseHosts = releaseHosts(),
): ReleaseDocument {
  if (utf8Bytes(JSON.stringify(document) ?? '') > kDocumentBytes) fail('document too large');
  const d = record(document, [
    'schemaVersion', 'profile', 'contentId', 'revision', 'locale', 'binding', 'blocks', 'resources',
  ]);
  if (d.schemaVersion !== 1 || d.profile !== kContentProfile) fail('schema');
  matches(d.contentId, uuid, 'contentId');
  integer(d.revision, 1, 2_147_483_647, 'revision');
  if (d.locale !== 'zh-CN' && d.locale !== 'en') fail('locale');
  checkBinding(d.binding, binding);
  const check = new BlockCheck(checkResources(d.resources, hosts), hosts.websitePrefix);
  if (!Array.isArray(d.blocks) || d.blocks.length < 1 || d.blocks.length > 200) fail('blocks');
  for (const block of d.blocks) check.block(block);
  if (!check.allReferenced()) fail('a resource nobody references');
  const document_ = document as ReleaseDocument;
  text(releaseDocumentText(document_), kTextBytes, 'document text');
  return document_;
}

const runsText = (runs: InlineRun[]) => runs.map((r) => r.text).join('');

function listText(list: ListBlock, indent: string): string[] {
  return list.items.flatMap((item, i) => [
    `${indent}${list.ordered ? `${i + 1}.` : '-'} ${runsText(item.content)}`,
    ...(item.children ? listText(item.children, `${indent}  `) : []),
  ]);
}

function blockText(block: ContentBlock): string {
  switch (block.type) {
    case 'list':
      return listText(block, '').join('\n');
    case 'image':
      return block.caption === undefined ? block.alt : `${block.alt}\n${block.caption}`;
    case 'video':
      return `${block.title}\n${block.summary}`;
    default:
      return runsText(block.content);
  }
}

// `releaseDocumentText`: the document as plain text, blocks apart by an
// empty line.
export function releaseDocumentText(document: ReleaseDocument): string {
  return document.blocks.map(blockText).join('\n\n').trim();
}
