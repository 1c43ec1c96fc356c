// What went wrong with a medium or a document, as the viewer tells it: the
// five kinds of failure, each with its text, and the media URLs a load may
// answer with.
export type MediaErrorKind = 'network' | 'integrity' | 'unsupported' | 'cache' | 'unavailable';

const kinds: Record<string, MediaErrorKind> = {
  CONTENT_NETWORK: 'network',
  CONTENT_TIMEOUT: 'network',
  CONTENT_INTEGRITY: 'integrity',
  CONTENT_FORMAT: 'unsupported',
  CONTENT_INVALID: 'unsupported',
  CONTENT_LIMIT: 'unsupported',
  CONTENT_CACHE: 'cache',
};

export const mediaErrorTexts: Record<MediaErrorKind, string> = {
  network: '无法加载更新内容，请检查网络后重试。',
  integrity: '更新内容完整性校验失败，已阻止显示。',
  unsupported: '更新内容格式不受支持或超出限制。',
  cache: '无法缓存更新内容，请检查磁盘空间后重试。',
  unavailable: '此更新内容暂不可用，请稍后重试。',
};

export function mediaErrorKind(code: unknown): MediaErrorKind {
  return (typeof code === 'string' && Object.prototype.hasOwnProperty.call(kinds, code) && kinds[code]) || 'unavailable';
}

export class MediaLoadError extends Error {
  readonly kind: MediaErrorKind;
  constructor(kind: string) {
    super(kind);
    this.kind = Object.prototype.hasOwnProperty.call(mediaErrorTexts, kind) ? (kind as MediaErrorKind) : 'unavailable';
  }
}

// A blob URL, or the release-media origin's "/<sessionId>/<token>".
const accepted = /^(?:blob:\S+|http:\/\/release-media\.localhost\/[0-9a-f-]{36}\/[0-9a-f-]{36})$/;

export const isMediaUrl = (url: unknown): url is string => typeof url === 'string' && accepted.test(url);
