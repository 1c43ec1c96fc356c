// `useSoftwareUpdate`: the page's one update store, as a model the settings
// panel and the update dialog share.
import { useEffect, useSyncExternalStore } from 'preact/compat';
import { invoke } from '../bridge';
import { UpdateStore, type UpdateState } from './update_store';

const store = new UpdateStore(invoke, {
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
});

export type UpdateModel = UpdateState & {
  check: () => void;
  download: () => void;
  install: () => void;
  cancel: () => void;
  defer: () => void;
  show: () => void;
};

export function useSoftwareUpdate(): UpdateModel {
  const state = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.state,
  );
  useEffect(() => store.start(), []);
  return {
    ...state,
    check: () => void store.check(),
    download: () => void store.download(),
    install: () => void store.install(),
    cancel: () => void store.cancel(),
    defer: () => store.defer(),
    show: () => store.show(),
  };
}
