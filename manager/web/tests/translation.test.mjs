// Translation: exact keys, native patterns translated part by part down to
// depth 3, arguments substituted once, and the tables' own shape.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { load } from './load.mjs';

const { translate, format, makeT, patterns } = await load('i18n/translate.ts');
const { nativeTexts } = await load('i18n/native_texts.ts');
const { uiTexts } = await load('i18n/ui_texts.ts');

test('translate: exact keys, patterns by part, unknown texts unchanged', () => {
  const cases = [
    ['摄像头', 'Cameras'],
    ['已启用', 'Enabled '],
    ['操作未完成（1223），请重试。', 'Operation incomplete (1223). Try again.'],
    // The place's text is inserted once: a %2 in it stays.
    ['操作未完成（%2），请重试。', 'Operation incomplete (%2). Try again.'],
    ['文件输入失败：转换视频帧 失败（0x80004005）。请检查媒体格式或显卡驱动。',
     'Local media failed: Convert video frame failed (0x80004005). Check the media format or graphics driver.'],
    ['正在检查素材方向（3 / 12）…', 'Checking media orientation (3 / 12)…'],
    ['视频中途改变尺寸或格式（1920 × 1080 → 1280 × 720），暂不支持此文件。',
     'The video changes dimensions or format (1920 × 1080 → 1280 × 720). This file is not supported.'],
    ['文件仍在写入或无法读取，请稍后重试：C:/媒体/a.png',
     'The file is still being written or cannot be read. Try again later: C:/媒体/a.png'],
    // The orientation notice after the folder notice, and alone.
    ['忽略 2 个不同类型文件，请勿混放图片和视频。 该素材方向与输出不同，按比例显示。',
     'Ignored 2 files of the other kind; do not mix pictures and videos. This media’s orientation differs from the output; it is shown to scale.'],
    [' 该素材方向与输出不同，按比例显示。', ' This media’s orientation differs from the output; it is shown to scale.'],
    ['打开视频: Invalid data found when processing input', 'Open video: Invalid data found when processing input'],
    ['一条新的原生消息', '一条新的原生消息'],
    ['', ''],
    // Names of the object prototype are no keys.
    ['constructor', 'constructor'],
    ['__proto__', '__proto__'],
    ['toString', 'toString'],
  ];
  for (const [text, english] of cases) assert.equal(translate(text), english, text);
});

test('patterns nest four levels deep at most; below, only exact keys', () => {
  const nested = (inner, levels) => '文件输入失败：'.repeat(levels) + inner;
  assert.equal(translate(nested('转换视频帧', 5)), 'Local media failed: '.repeat(4) + '文件输入失败：转换视频帧');
  assert.equal(translate(nested('转换视频帧', 4)), 'Local media failed: '.repeat(4) + 'Convert video frame');
  assert.equal(translate(nested('操作未完成（5），请重试。', 4)), 'Local media failed: '.repeat(4) + '操作未完成（5），请重试。');
});

test('t: arguments once, and as given; Chinese stays as written', () => {
  const en = makeT('en');
  const zh = makeT('zh-CN');
  const cases = [
    [en, '实例 {0}{1}', [2, en(' · 未启用')], 'Instance 2 · Disabled'],
    [en, '{0} 个应用', ['{1}'], '{1} apps'],
    [en, '实例 {0}{1}', [3], 'Instance 3'],
    [en, '{0} 个应用', ['摄像头'], '摄像头 apps'],
    [zh, '实例 {0}{1}', [1, ' · 未启用'], '实例 1 · 未启用'],
    [zh, '操作未完成（1223），请重试。', [], '操作未完成（1223），请重试。'],
  ];
  for (const [t, text, args, shown] of cases) assert.equal(t(text, args), shown, text);
  assert.equal(format('{0}{10}{x}', ['a']), 'a{x}');
});

test('the tables: non-empty English, patterns with their places, literal pieces that need escaping', () => {
  for (const [key, english] of [...Object.entries(nativeTexts), ...Object.entries(uiTexts)]) {
    assert.ok(english.length > 0, key);
    const keyPlaces = new Set(key.match(/%[1-4]/g) ?? []);
    for (const place of english.match(/%[1-4]/g) ?? []) assert.ok(keyPlaces.has(place), `${key}: ${place}`);
  }
  // Every key with a place is a pattern, and patterns keep table order.
  const keys = Object.keys(nativeTexts).filter((k) => /%[1-4]/.test(k));
  assert.equal(patterns.length, keys.length);
  assert.equal(patterns.at(-1).english, '%1: %2', 'the generic library pattern comes last');
  // "（", "）", "." and "/" are literal: a look-alike text does not match.
  assert.equal(translate('操作未完成(5),请重试。'), '操作未完成(5),请重试。');
  assert.equal(translate('正在检查素材方向（3x12）…'), '正在检查素材方向（3x12）…');
});
