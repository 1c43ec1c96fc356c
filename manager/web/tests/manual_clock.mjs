// A clock whose timers run when the test says so: `fire` runs the timers
// due now (in order, each awaited); `pending` lists their delays.
export function manualClock() {
  const timers = new Map();
  let next = 1;
  return {
    setTimeout: (fn, ms) => (timers.set(next, { fn, ms }), next++),
    clearTimeout: (id) => timers.delete(id),
    async fire() {
      const due = [...timers.entries()];
      timers.clear();
      for (const [, t] of due) await t.fn();
    },
    pending: () => [...timers.values()].map((t) => t.ms),
  };
}
