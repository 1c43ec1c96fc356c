// What the control state allows the pages: the stale-state rules and the
// close dialog's buttons.
import type { ControlView } from './client';

// Every control is disabled while the state is stale or a shutdown runs.
export function frameDisabled(view: ControlView): boolean {
  return view.stale || view.inFlight.has('shutdown:');
}

// A device operation of this slot runs, here or in the control host.
export function slotDisabled(view: ControlView, slot: number): boolean {
  const snapshot = view.snapshot;
  return (
    view.inFlight.has(`enable:${slot}`) ||
    view.inFlight.has(`rename:${slot}`) ||
    (snapshot !== null && snapshot.pending && snapshot.operationSlot === slot)
  );
}

export interface CloseDialogState {
  mediaRunning: boolean;
  // "请先等待设备设置完成。" shows and the exit waits.
  pending: boolean;
  exitDisabled: boolean;
}

// "pending" counts only while the snapshot is fresh: a stale one may say so
// for ever (its control host ended mid-operation). "取消" is never disabled.
export function closeDialogState(view: ControlView): CloseDialogState {
  const pending = !view.stale && view.snapshot?.pending === true;
  return {
    mediaRunning: view.snapshot?.mediaRunning === true,
    pending,
    exitDisabled: view.inFlight.size > 0 || pending,
  };
}
