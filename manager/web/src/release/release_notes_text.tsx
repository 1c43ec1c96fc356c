// `ReleaseNotesText`: plain release notes, one paragraph, white space kept.
export function ReleaseNotesText(props: { text: string; locale: string | null }) {
  return (
    <p class="release-notes release-content-fallback" lang={props.locale ?? undefined}>
      {props.text}
    </p>
  );
}
