// `ReleaseDocumentView` and `ReleaseContentBlocks`: a verified release
// document drawn as headings, paragraphs, quotes, lists, pictures and a
// video, its links opened by the manager; the plain notes when the page's
// own check refuses it.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { usePreferences } from '../prefs/provider';
import type { ContentHost } from './content_session';
import {
  validateReleaseDocument,
  type ContentBlock,
  type InlineRun,
  type ListBlock,
  type ReleaseBinding,
  type ReleaseDocument,
  type ReleaseResource,
} from './release_document';
import { ReleaseImage, ReleaseVideo } from './release_media_view';
import { ReleaseNotesText } from './release_notes_text';

type OpenLink = (href: string) => void;

function Runs(props: { runs: InlineRun[]; open: OpenLink }) {
  return (
    <>
      {props.runs.map((run, i) => {
        let content: ComponentChildren = run.text;
        for (const mark of run.marks ?? []) {
          if (mark === 'strong') content = <strong>{content}</strong>;
          else if (mark === 'em') content = <em>{content}</em>;
          else content = <code>{content}</code>;
        }
        const href = run.href;
        return href === undefined ? (
          <span key={i}>{content}</span>
        ) : (
          <button key={i} type="button" class="link" onClick={() => props.open(href)}>
            {content}
          </button>
        );
      })}
    </>
  );
}

function List(props: { list: ListBlock; open: OpenLink }) {
  const items = props.list.items.map((item, i) => (
    <li key={i}>
      <Runs runs={item.content} open={props.open} />
      {item.children && <List list={item.children} open={props.open} />}
    </li>
  ));
  return props.list.ordered ? <ol>{items}</ol> : <ul>{items}</ul>;
}

export function ReleaseContentBlocks(props: { document: ReleaseDocument; host: ContentHost }) {
  const { t } = usePreferences();
  const { document, host } = props;
  const resources = useMemo(
    () => new Map<string, ReleaseResource>(document.resources.map((r) => [r.id, r])),
    [document],
  );
  const [linkFailed, setLinkFailed] = useState(false);
  const clicks = useRef(0);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  // Only the latest click's failure is told.
  const open = (href: string) => {
    const click = ++clicks.current;
    setLinkFailed(false);
    host.openLink(href).catch(() => {
      if (mounted.current && click === clicks.current) setLinkFailed(true);
    });
  };

  const block = (b: ContentBlock, i: number) => {
    switch (b.type) {
      case 'paragraph':
        return (
          <p key={i}>
            <Runs runs={b.content} open={open} />
          </p>
        );
      case 'quote':
        return (
          <blockquote key={i}>
            <Runs runs={b.content} open={open} />
          </blockquote>
        );
      case 'heading':
        return b.level === 2 ? (
          <h3 key={i}>
            <Runs runs={b.content} open={open} />
          </h3>
        ) : (
          <h4 key={i}>
            <Runs runs={b.content} open={open} />
          </h4>
        );
      case 'list':
        return <List key={i} list={b} open={open} />;
      case 'image':
        return <ReleaseImage key={i} resource={resources.get(b.resourceId)} host={host} alt={b.alt} caption={b.caption} />;
      case 'video':
        return (
          <ReleaseVideo
            key={i}
            resource={resources.get(b.resourceId)}
            poster={resources.get(b.posterId)}
            host={host}
            title={b.title}
            summary={b.summary}
          />
        );
    }
  };
  return (
    <div class="release-content" lang={document.locale}>
      {document.blocks.map(block)}
      {linkFailed && (
        <p class="bar error" role="alert">
          {t('暂时无法打开链接。')}
        </p>
      )}
    </div>
  );
}

export function ReleaseDocumentView(props: {
  document: unknown;
  binding: ReleaseBinding;
  fallback: string;
  fallbackLocale: string | null;
  host: ContentHost;
  // The page is visible and the view active.
  visible: boolean;
}) {
  const checked = useMemo(() => {
    try {
      return validateReleaseDocument(props.document, props.binding);
    } catch {
      return null;
    }
  }, [props.document, props.binding]);
  if (!checked) return <ReleaseNotesText text={props.fallback} locale={props.fallbackLocale} />;
  if (!props.visible) return null;
  return (
    <ReleaseContentBlocks
      key={`${checked.contentId}/${checked.revision}/${checked.locale}`}
      document={checked}
      host={props.host}
    />
  );
}
