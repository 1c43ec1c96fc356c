// The control client's state as component state: a render on every change.
import { useEffect, useReducer } from 'preact/hooks';
import type { ControlClient, ControlView } from '../control/client';

export function useControlView(client: ControlClient): ControlView {
  const [, changed] = useReducer((n: number, _: void) => n + 1, 0);
  useEffect(() => client.subscribe(() => changed()), [client]);
  return client.view;
}
