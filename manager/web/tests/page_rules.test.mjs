// What a snapshot from the control host becomes, and what the control state
// allows the pages: frame and slot disabling, the close dialog's buttons.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { load } from './load.mjs';

const { readSnapshot } = await load('control/snapshot.ts');
const { frameDisabled, slotDisabled, closeDialogState } = await load('control/page_rules.ts');

test('a damaged snapshot reads as four idle slots; a state that is no object as none', () => {
  for (const value of [null, 5, 'x', [], undefined]) assert.equal(readSnapshot(value), null, String(value));
  const damaged = [
    {},
    { slots: 'x', pending: 'yes', operationSlot: 1.5 },
    { slots: [null, 7, { name: 5, enabled: 'true', apps: 'x', media: null, config: [] }] },
  ];
  for (const value of damaged) {
    const s = readSnapshot(value);
    assert.deepEqual(s.slots.map((slot) => slot.slot), [0, 1, 2, 3]);
    assert.equal(s.pending, false);
    assert.equal(s.operationSlot, -1);
    for (const slot of s.slots) {
      assert.deepEqual([slot.name, slot.enabled, slot.apps, slot.config, slot.media.running], ['', false, [], {}, false]);
    }
  }
  const apps = readSnapshot({ slots: [{ consumer: true, apps: [{ name: 'qz-capture.exe', pid: 48, connections: 1 }, null, 'x'] }] });
  assert.deepEqual(apps.slots[0].apps, [{ name: 'qz-capture.exe', pid: 48, connections: 1 }]);
});

const view = ({ stale = false, inFlight = [], snapshot = {} } = {}) => ({
  stale,
  inFlight: new Set(inFlight),
  snapshot: readSnapshot({ slots: [], ...snapshot }),
});

test('frame and slot disabling', () => {
  assert.equal(frameDisabled(view()), false);
  assert.equal(frameDisabled(view({ stale: true })), true);
  assert.equal(frameDisabled(view({ inFlight: ['shutdown:'] })), true);
  assert.equal(frameDisabled(view({ inFlight: ['start:0'] })), false);
  const cases = [
    [{ inFlight: ['enable:1'] }, [false, true, false, false]],
    [{ inFlight: ['rename:2', 'start:1'] }, [false, false, true, false]],
    [{ snapshot: { pending: true, operationSlot: 3 } }, [false, false, false, true]],
    [{ snapshot: { pending: false, operationSlot: 3 } }, [false, false, false, false]],
  ];
  for (const [input, slots] of cases) assert.deepEqual([0, 1, 2, 3].map((n) => slotDisabled(view(input), n)), slots);
});

test('the close dialog: "pending" counts only while fresh; any request in flight holds the exit', () => {
  const cases = [
    [{}, { mediaRunning: false, pending: false, exitDisabled: false }],
    [{ snapshot: { pending: true } }, { mediaRunning: false, pending: true, exitDisabled: true }],
    // The control host ended mid-operation: its last word stays "pending".
    [{ stale: true, snapshot: { pending: true } }, { mediaRunning: false, pending: false, exitDisabled: false }],
    [{ inFlight: ['stop:0'], snapshot: { mediaRunning: true } }, { mediaRunning: true, pending: false, exitDisabled: true }],
  ];
  for (const [input, state] of cases) assert.deepEqual(closeDialogState(view(input)), state, JSON.stringify(input));
  assert.deepEqual(closeDialogState({ stale: false, inFlight: new Set(), snapshot: null }),
                   { mediaRunning: false, pending: false, exitDisabled: false });
});
