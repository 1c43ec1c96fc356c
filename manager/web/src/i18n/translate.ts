// Translation: every shown text is written in Chinese; in English it is
// looked up exactly, else matched against the native-message patterns,
// whose places are translated part by part, four levels deep at most.
import { nativeTexts } from './native_texts';
import { uiTexts } from './ui_texts';

export type Language = 'zh-CN' | 'en';
export type T = (text: string, args?: readonly unknown[]) => string;

// Exact lookup in both tables, the front end's own text winning.
const exact = new Map<string, string>([...Object.entries(nativeTexts), ...Object.entries(uiTexts)]);

interface Pattern {
  matcher: RegExp;
  // The place number (1..4) of each capture group, in order.
  places: number[];
  english: string;
}

const kPlace = /%([1-4])/;
const escapeLiteral = (piece: string) => piece.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// A key cut at every %n: literal pieces match themselves, each place the
// shortest run of characters, and the whole text must match.
function compile(key: string, english: string): Pattern {
  const places: number[] = [];
  const source = key
    .split(/(%[1-4])/)
    .map((piece) => {
      const place = /^%([1-4])$/.exec(piece);
      if (!place) return escapeLiteral(piece);
      places.push(Number(place[1]));
      return '([\\s\\S]*?)';
    })
    .join('');
  return { matcher: new RegExp(`^${source}$`), places, english };
}

// Compiled once, in table order.
export const patterns: readonly Pattern[] = Object.entries(nativeTexts)
  .filter(([key]) => kPlace.test(key))
  .map(([key, english]) => compile(key, english));

export const kMaxPatternDepth = 3;

export function translate(text: string, depth = 0): string {
  const found = exact.get(text);
  if (found) return found;
  if (depth > kMaxPatternDepth) return text;
  for (const pattern of patterns) {
    const match = pattern.matcher.exec(text);
    if (!match) continue;
    const parts = new Map<number, string>();
    pattern.places.forEach((place, k) => parts.set(place, translate(match[k + 1] ?? '', depth + 1)));
    // One pass: a %n inside a translated part stays as it is.
    return pattern.english.replace(/%([1-4])/g, (_, n: string) => parts.get(Number(n)) ?? '');
  }
  return text;
}

// Replaces every {n} by the n-th argument, or by nothing without one, in
// one pass: a "{1}" inside an argument stays as it is.
export function format(text: string, args: readonly unknown[] = []): string {
  return text.replace(/\{(\d+)\}/g, (_, n: string) => {
    const index = Number(n);
    return index < args.length ? String(args[index]) : '';
  });
}

export function makeT(language: Language): T {
  return (text, args) => format(language === 'en' ? translate(text) : text, args);
}
