// Stored preferences read defensively, and a refused storage.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { load } from './load.mjs';

const { readPreferences, loadPreferences, storePreferences, kPreferencesKey, kStorageErrorText } =
  await load('prefs/preferences.ts');

test('reading: anything unreadable or foreign gives the defaults', () => {
  const cases = [
    [null, 'zh-CN', 'system'],
    ['{"language":"en","appearance":"dark"}', 'en', 'dark'],
    ['{"language":"zh-CN","appearance":"light"}', 'zh-CN', 'light'],
    ['{"language":"EN","appearance":"auto"}', 'zh-CN', 'system'],
    ['{"language":null,"appearance":{"x":1}}', 'zh-CN', 'system'],
    ['{"language":["en"]}', 'zh-CN', 'system'],
    ['not json', 'zh-CN', 'system'],
    ['', 'zh-CN', 'system'],
    ['null', 'zh-CN', 'system'],
    ['[]', 'zh-CN', 'system'],
    ['["en","dark"]', 'zh-CN', 'system'],
    ['5', 'zh-CN', 'system'],
    ['"en"', 'zh-CN', 'system'],
    ['true', 'zh-CN', 'system'],
  ];
  for (const [stored, language, appearance] of cases)
    assert.deepEqual(readPreferences(stored), { language, appearance }, String(stored));
});

test('a storage that throws: defaults on reading, the error text on writing', () => {
  const refusing = () => {
    throw new Error('SecurityError');
  };
  const throwingItems = () => ({ getItem: refusing, setItem: refusing });
  assert.deepEqual(loadPreferences(refusing), { language: 'zh-CN', appearance: 'system' });
  assert.deepEqual(loadPreferences(throwingItems), { language: 'zh-CN', appearance: 'system' });
  assert.equal(storePreferences(throwingItems, { language: 'en', appearance: 'dark' }), kStorageErrorText);

  const items = new Map();
  const memory = () => ({ getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, v) });
  assert.equal(storePreferences(memory, { language: 'en', appearance: 'dark' }), '');
  assert.equal(items.get(kPreferencesKey), '{"language":"en","appearance":"dark"}');
  assert.deepEqual(loadPreferences(memory), { language: 'en', appearance: 'dark' });
});
