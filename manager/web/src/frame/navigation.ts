// Where the page is: a route and the slot the instance and media pages show.
export type Route = 'cameras' | 'instance' | 'media' | 'settings';

export interface Place {
  route: Route;
  slot: number;
}

export const cameraRoutes: ReadonlySet<Route> = new Set(['cameras', 'instance', 'media']);

export function samePlace(a: Place, b: Place): boolean {
  return a.route === b.route && a.slot === b.slot;
}

// What takes the focus after a move: the slot's "管理" button when coming
// back from its instance page to the list, else the page's heading.
export function focusAfterMove(from: Place, to: Place): string {
  return from.route === 'instance' && to.route === 'cameras' ? `#manage-slot-${from.slot}` : '.content h1';
}
