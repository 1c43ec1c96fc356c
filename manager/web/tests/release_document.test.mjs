// The page's own check of a release document: one valid document, then a
// table of single changes, each of which must be refused (or, for the
// edges, accepted), each for its own reason; its plain text; the media
// error kinds and URLs.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { load } from './load.mjs';

const { validateReleaseDocument, releaseDocumentText } = await load('release/release_document.ts');
const { mediaErrorKind, MediaLoadError, isMediaUrl } = await load('release/media_errors.ts');

const hosts = { downloadsBase: 'https://downloads.example.test', websitePrefix: 'https://www.example.test/' };
const binding = {
  productId: 'rivu', platform: 'windows', architecture: 'x64', version: '1.3.0-beta.1+build.7',
  fileId: 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee', sha256: 'e'.repeat(64), sizeBytes: 3000000, buildRevision: 2,
};
const ids = {
  picture: '11111111-1111-4111-8111-111111111111',
  poster: '22222222-2222-4222-8222-222222222222',
  video: '33333333-3333-4333-8333-333333333333',
};
const media = (id, kind, extra = {}) => ({
  id, revision: 1, kind, productId: 'rivu', sha256: 'a'.repeat(64), sizeBytes: 1000, width: 1280, height: 720,
  mimeType: kind === 'image' ? 'image/webp' : 'video/mp4',
  url: `https://downloads.example.test/assets/rivu/${id}/${'a'.repeat(64)}.${kind === 'image' ? 'webp' : 'mp4'}`,
  ...(kind === 'video' ? {
    video: { codec: 'h264', profile: 'high', level: 40, pixelFormat: 'yuv420p', colorSpace: 'sdr', audioCodec: null,
             durationMs: 61001, frameRateNumerator: 30000, frameRateDenominator: 1001 },
  } : {}),
  ...extra,
});
const runs = (text) => [{ text }];
function documentOf() {
  return {
    schemaVersion: 1, profile: 'vennadel-release-content-v1', contentId: 'c4444444-4444-4444-8444-44444444444a',
    revision: 3, locale: 'en', binding: { ...binding },
    resources: [media(ids.picture, 'image'), media(ids.poster, 'image'), media(ids.video, 'video')],
    blocks: [
      { type: 'heading', level: 2, content: runs('New') },
      { type: 'paragraph', content: [{ text: 'Read ' }, { text: 'the guide', marks: ['strong', 'em'],
                                                           href: 'https://www.example.test/help/getting-started/obs' }] },
      { type: 'list', ordered: true, items: [
        { content: runs('one'), children: { type: 'list', ordered: false, items: [{ content: runs('inner') }] } },
        { content: runs('two') },
      ] },
      { type: 'quote', content: [{ text: ' ' }, { text: 'q', marks: ['code'] }] },
      { type: 'image', resourceId: ids.picture, alt: 'A picture', caption: 'Its caption' },
      { type: 'video', resourceId: ids.video, posterId: ids.poster, title: 'Tour', summary: 'A short tour.' },
    ],
  };
}
const check = (doc, b = binding) => validateReleaseDocument(doc, b, hosts);

test('release document: a valid document passes as it is, its text as the manager renders it', () => {
  const doc = documentOf();
  assert.equal(check(doc), doc);
  assert.equal(releaseDocumentText(doc),
               'New\n\nRead the guide\n\n1. one\n  - inner\n2. two\n\n q\n\nA picture\nIts caption\n\nTour\nA short tour.');
  // Accepted at the edges: no buildRevision on either side, 200 nodes
  // exactly (the document has 18).
  const { buildRevision, ...plain } = binding;
  const noRevision = documentOf();
  delete noRevision.binding.buildRevision;
  assert.ok(check(noRevision, plain));
  const many = documentOf();
  many.blocks.push(...Array.from({ length: 91 }, () => ({ type: 'paragraph', content: runs('x') })));
  assert.ok(check(many));
});

test('release document: every broken rule is refused', () => {
  const big = 'x'.repeat(8193);
  const cases = [
    ['an unknown top-level key', (d) => (d.extra = 1), 'missing or unknown field'],
    ['a missing key', (d) => delete d.resources, 'missing or unknown field'],
    ['schemaVersion 2', (d) => (d.schemaVersion = 2), 'schema'],
    ['another profile', (d) => (d.profile = 'other'), 'schema'],
    ['an upper-case contentId', (d) => (d.contentId = d.contentId.toUpperCase()), 'contentId'],
    ['revision 0', (d) => (d.revision = 0), 'revision'],
    ['revision 2^31', (d) => (d.revision = 2147483648), 'revision'],
    ['revision 1.5', (d) => (d.revision = 1.5), 'revision'],
    ['locale fr', (d) => (d.locale = 'fr'), 'locale'],
    ['a binding for another file', (d) => (d.binding.fileId = 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeef'), 'binding differs from the release'],
    ['a binding without its buildRevision', (d) => delete d.binding.buildRevision, 'binding differs from the release'],
    ['a binding with another size', (d) => (d.binding.sizeBytes = 3000001), 'binding differs from the release'],
    ['a binding version of 81 characters', (d) => (d.binding.version = '1.3.0-' + 'a'.repeat(75)), 'version'],
    ['a binding platform starting with a digit', (d) => (d.binding.platform = '9windows'), 'platform'],
    ['a binding key too many', (d) => (d.binding.extra = 'x'), 'missing or unknown field'],
    ['ten resources', (d) => d.resources.push(...Array.from({ length: 7 }, () => media(ids.picture, 'image'))), 'resources'],
    ['a resource id twice', (d) => (d.resources[1] = media(ids.picture, 'image')), 'resource ids repeat'],
    ['a resource on another host', (d) => (d.resources[0].url = d.resources[0].url.replace('example.test', 'evil.test')), 'resource url'],
    ['an image as .mp4', (d) => (d.resources[0].url = d.resources[0].url.replace('.webp', '.mp4')), 'resource url'],
    ['an image of 10 MiB + 1', (d) => (d.resources[0].sizeBytes = 10485761), 'resource size'],
    ['an image 4097 wide', (d) => (d.resources[0].width = 4097), 'resource width'],
    ['an image of 16,000,001 pixels', (d) => Object.assign(d.resources[0], { width: 4000, height: 4001 }), 'resource size'],
    ['an image with a video profile', (d) => (d.resources[0].video = d.resources[2].video), 'an image with video'],
    ['an image typed as PNG', (d) => (d.resources[0].mimeType = 'image/png'), 'resource type'],
    ['a resource revision 2', (d) => (d.resources[0].revision = 2), 'resource revision'],
    ['a video without its profile', (d) => delete d.resources[2].video, 'a video without its profile'],
    ['a video 1081 on its short edge', (d) => Object.assign(d.resources[2], { width: 1440, height: 1081 }), 'resource size'],
    ['a video at 31 fps', (d) => Object.assign(d.resources[2].video, { frameRateNumerator: 31, frameRateDenominator: 1 }), 'frame rate'],
    ['a video of 90,001 ms', (d) => (d.resources[2].video.durationMs = 90001), 'video duration'],
    ['a video at level 50', (d) => (d.resources[2].video.level = 50), 'video level'],
    ['a video in yuv444p', (d) => (d.resources[2].video.pixelFormat = 'yuv444p'), 'video format'],
    ['a video with opus', (d) => (d.resources[2].video.audioCodec = 'opus'), 'audio codec'],
    ['resources over 100 MiB', (d) => {
      // Eight pictures of 10 MiB and a video of 50 MiB, each referenced.
      for (const r of d.resources) r.sizeBytes = r.kind === 'image' ? 10485760 : 52428800;
      for (let i = 0; i < 6; ++i) {
        const id = `5555555${i}-5555-4555-8555-555555555555`;
        d.resources.push(media(id, 'image', { sizeBytes: 10485760 }));
        d.blocks.push({ type: 'image', resourceId: id, alt: 'more' });
      }
    }, 'resources too large'],
    ['no blocks', (d) => (d.blocks = []), 'blocks'],
    ['an unknown block type', (d) => (d.blocks[0].type = 'table'), 'block type'],
    ['a heading of level 4', (d) => (d.blocks[0].level = 4), 'heading level'],
    ['a paragraph with a key too many', (d) => (d.blocks[1].level = 2), 'missing or unknown field'],
    ['empty content', (d) => (d.blocks[0].content = []), 'content'],
    ['an empty run text', (d) => (d.blocks[0].content = runs('')), 'run text'],
    ['a run text of 8,193 bytes', (d) => (d.blocks[0].content = runs(big)), 'run text'],
    ['a run text with a NUL', (d) => (d.blocks[0].content = runs('a\u0000b')), 'run text'],
    ['a run text with DEL', (d) => (d.blocks[0].content = runs('a\u007fb')), 'run text'],
    ['a run text with a lone surrogate', (d) => (d.blocks[0].content = runs('a\ud800b')), 'run text'],
    ['a mark twice', (d) => (d.blocks[1].content[1].marks = ['em', 'em']), 'marks'],
    ['an unknown mark', (d) => (d.blocks[1].content[1].marks = ['u']), 'marks'],
    ['four marks', (d) => (d.blocks[1].content[1].marks = ['em', 'strong', 'code', 'em']), 'marks'],
    ['a link to another site', (d) => (d.blocks[1].content[1].href = 'https://www.other.test/help/x'), 'link'],
    ['a link over http', (d) => (d.blocks[1].content[1].href = 'http://www.example.test/help/x'), 'link'],
    ['a software link with a slash', (d) => (d.blocks[1].content[1].href = 'https://www.example.test/software/a/b'), 'link'],
    ['a help link with a double hyphen', (d) => (d.blocks[1].content[1].href = 'https://www.example.test/help/a--b'), 'link'],
    ['a link of 257 characters', (d) => (d.blocks[1].content[1].href = 'https://www.example.test/help/' + 'a'.repeat(232)), 'link'],
    ['a list inside a nested list',
     (d) => (d.blocks[2].items[0].children.items[0].children = { type: 'list', ordered: false, items: [{ content: runs('x') }] }), 'a list too deep'],
    ['list children that are no list', (d) => (d.blocks[2].items[0].children = { type: 'paragraph', content: runs('x') }), 'missing or unknown field'],
    ['a list without items', (d) => (d.blocks[2].items = []), 'items'],
    ['ordered as a text', (d) => (d.blocks[2].ordered = 'yes'), 'ordered'],
    ['a blank alt', (d) => (d.blocks[4].alt = '  \n'), 'alt'],
    ['an alt of 1,201 bytes', (d) => (d.blocks[4].alt = 'x'.repeat(1201)), 'alt'],
    ['a video title of 601 bytes', (d) => (d.blocks[5].title = 'x'.repeat(601)), 'title'],
    ['an image block naming the video', (d) => (d.blocks[4].resourceId = ids.video), 'media reference'],
    ['a poster that is the video', (d) => (d.blocks[5].posterId = ids.video), 'media reference'],
    ['an unknown resource', (d) => (d.blocks[4].resourceId = '66666666-6666-4666-8666-666666666666'), 'media reference'],
    ['a resource nobody references', (d) => d.blocks.splice(4, 1), 'a resource nobody references'],
    ['nine image references', (d) => d.blocks.push(...Array.from({ length: 7 }, () => ({ ...d.blocks[4] }))), 'too many media references'],
    ['202 nodes', (d) => d.blocks.push(...Array.from({ length: 92 }, () => ({ type: 'paragraph', content: runs('x') }))), 'too many nodes or too deep'],
    ['a document text over 8,192 bytes',
     (d) => d.blocks.push(...Array.from({ length: 3 }, () => ({ type: 'paragraph', content: runs('y'.repeat(3000)) }))), 'document text'],
    // Blank runs at the end: no text once trimmed, 16 KiB each as JSON.
    ['a document over 65,536 bytes',
     (d) => d.blocks.push(...Array.from({ length: 4 }, () => ({ type: 'paragraph', content: runs('\t'.repeat(8192)) }))), 'document too large'],
  ];
  for (const [name, change, reason] of cases) {
    const doc = documentOf();
    change(doc);
    assert.throws(() => check(doc), { message: reason }, name);
  }
  assert.throws(() => check(null));
  assert.throws(() => check([]));
});

test('media: error kinds by code, load errors by kind, and the two URL forms', () => {
  const kinds = [
    ['CONTENT_NETWORK', 'network'], ['CONTENT_TIMEOUT', 'network'], ['CONTENT_INTEGRITY', 'integrity'],
    ['CONTENT_FORMAT', 'unsupported'], ['CONTENT_INVALID', 'unsupported'], ['CONTENT_LIMIT', 'unsupported'],
    ['CONTENT_CACHE', 'cache'], ['CONTENT_UNAVAILABLE', 'unavailable'], ['constructor', 'unavailable'],
    [undefined, 'unavailable'],
  ];
  for (const [code, kind] of kinds) assert.equal(mediaErrorKind(code), kind, String(code));
  assert.equal(new MediaLoadError('cache').kind, 'cache');
  assert.equal(new MediaLoadError('toString').kind, 'unavailable');

  const id = '0123abcd-0123-4123-8123-0123456789ab';
  const urls = [
    [`http://release-media.localhost/${id}/${id}`, true],
    ['blob:http://qzvcam-manager.localhost/abc', true],
    ['blob:', false],
    ['blob: x', false],
    [`https://release-media.localhost/${id}/${id}`, false],
    [`http://release-media.localhost/${id}/${id}/`, false],
    [`http://release-media.localhost/${id}/${id.toUpperCase()}`, false],
    [`http://release-media.localhost/${id}`, false],
    [`http://release-media.localhost.evil.test/${id}/${id}`, false],
    [42, false],
  ];
  for (const [url, ok] of urls) assert.equal(isMediaUrl(url), ok, String(url));
});
