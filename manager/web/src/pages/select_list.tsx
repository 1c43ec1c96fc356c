// `SelectList`: a list of choices; `options` are [value, shown text].
export interface SelectListProps<V extends string> {
  id: string;
  value: V;
  options: [V, string][];
  disabled?: boolean;
  onChange: (value: V) => void;
}

export function SelectList<V extends string>(props: SelectListProps<V>) {
  return (
    <select
      id={props.id}
      disabled={props.disabled}
      value={props.value}
      onChange={(e) => props.onChange((e.currentTarget as HTMLSelectElement).value as V)}
    >
      {props.options.map(([value, text]) => (
        <option key={value} value={value}>
          {text}
        </option>
      ))}
    </select>
  );
}
