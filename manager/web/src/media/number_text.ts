// The page's number fields keep the text as typed; only a valid value is
// committed, so that "-" on the way to "-20" stays in the field.
import { kOffsetLimit } from './config';

// An offset: an integer of magnitude at most 4096, else null.
export function offsetFromText(text: string): number | null {
  if (!/^-?\d+$/.test(text.trim())) return null;
  const value = Number(text);
  return Math.abs(value) <= kOffsetLimit ? value : null;
}

// A picture duration as typed: the number, or NaN for no number at all.
export function secondsFromText(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text);
}

// What a number field shows: the raw text while it is edited (not null),
// else the committed value.
export function shownText(raw: string | null, value: number): string {
  if (raw !== null) return raw;
  return Number.isNaN(value) ? '' : String(value);
}
