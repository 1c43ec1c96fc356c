// `ReleaseImage` and `ReleaseVideo`: one medium of a release document each.
// A picture loads once it comes near the visible part of its scroll area;
// a video only when the user asks for it. Until then the frame shows the
// picture's alt text or the video's poster.
import { useEffect, useRef, useState } from 'preact/hooks';
import { usePreferences } from '../prefs/provider';
import type { ContentHost } from './content_session';
import { mediaErrorTexts } from './media_errors';
import type { ReleaseResource } from './release_document';
import { useReleaseMedia, type MediaState } from './use_release_media';

const kNearPx = 120;

// The nearest ancestor that scrolls, whose visible part decides.
function scrollArea(element: HTMLElement): HTMLElement | null {
  for (let e = element.parentElement; e; e = e.parentElement) {
    const overflow = getComputedStyle(e).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return e;
  }
  return null;
}

// True from the first time `ref`'s element comes within 120 px of sight.
function useNearView(ref: { current: HTMLElement | null }): boolean {
  const [near, setNear] = useState(typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const element = ref.current;
    if (near || !element) return undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setNear(true);
      },
      { root: scrollArea(element), rootMargin: `${kNearPx}px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [near, ref]);
  return near;
}

const aspect = (r: ReleaseResource | undefined) => (r ? `${r.width} / ${r.height}` : undefined);

function MediaProgress(props: { state: MediaState }) {
  const { t } = usePreferences();
  if (props.state.phase !== 'loading') return null;
  const progress = props.state.progress;
  return (
    <progress class="release-media-progress" aria-label={t('正在加载媒体…')} value={progress} max={1} />
  );
}

function MediaFailure(props: { state: MediaState; retry: () => void }) {
  const { t } = usePreferences();
  if (props.state.phase !== 'error') return null;
  return (
    <div class="release-content-failure" role="alert">
      {t(mediaErrorTexts[props.state.kind])} <button onClick={props.retry}>{t('重试')}</button>
    </div>
  );
}

export function ReleaseImage(props: {
  resource: ReleaseResource | undefined;
  host: ContentHost;
  alt: string;
  caption?: string;
}) {
  const { resource, host } = props;
  const frame = useRef<HTMLDivElement>(null);
  const near = useNearView(frame);
  const [attempt, setAttempt] = useState(0);
  const { state, fail } = useReleaseMedia(resource?.id ?? '', host, near && !!resource, attempt);
  return (
    <figure class="release-content-image">
      <div class="release-content-frame" ref={frame} style={{ aspectRatio: aspect(resource) }}>
        {state.phase === 'ready' ? (
          <img
            src={state.url}
            alt={props.alt}
            crossOrigin="anonymous"
            width={resource?.width}
            height={resource?.height}
            decoding="async"
            style={{ objectFit: 'contain' }}
            onError={fail}
          />
        ) : (
          <span class="release-content-media-alt">{props.alt}</span>
        )}
      </div>
      <MediaProgress state={state} />
      <MediaFailure state={state} retry={() => setAttempt((a) => a + 1)} />
      {props.caption !== undefined && <figcaption>{props.caption}</figcaption>}
    </figure>
  );
}

// m:ss of a duration, rounded up to the second.
export function durationText(ms: number): string {
  const seconds = Math.ceil(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export function ReleaseVideo(props: {
  resource: ReleaseResource | undefined;
  poster: ReleaseResource | undefined;
  host: ContentHost;
  title: string;
  summary: string;
}) {
  const { t } = usePreferences();
  const { resource, host } = props;
  // The element last shown, kept past its unmount so that it can be stopped.
  const video = useRef<HTMLVideoElement | null>(null);
  const [wanted, setWanted] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const [autoplayRefused, setAutoplayRefused] = useState(false);
  // No request stays open once the medium goes.
  const stopElement = () => {
    const element = video.current;
    if (!element) return;
    video.current = null;
    element.pause();
    element.removeAttribute('src');
    element.load();
  };
  const { state, fail } = useReleaseMedia(resource?.id ?? '', host, wanted && !!resource, attempt, stopElement);

  useEffect(() => {
    if (state.phase !== 'ready' || !video.current) return;
    setAutoplayRefused(false);
    video.current.play().catch((error: unknown) => {
      if (error instanceof DOMException && error.name === 'NotAllowedError') setAutoplayRefused(true);
    });
  }, [state]);

  const duration = resource?.video?.durationMs ?? 0;
  return (
    <figure class="release-content-video">
      {state.phase === 'ready' ? (
        <video
          ref={(element) => {
            if (element) video.current = element;
          }}
          src={state.url}
          crossOrigin="anonymous"
          controls
          playsInline
          preload="metadata"
          style={{ aspectRatio: aspect(resource), width: '100%' }}
          onError={fail}
        />
      ) : (
        <ReleaseImage resource={props.poster} host={host} alt={props.title} />
      )}
      {state.phase === 'waiting' && (
        <button class="release-video-load" onClick={() => setWanted(true)}>
          {t('加载并播放视频')}
        </button>
      )}
      {state.phase === 'loading' && (
        <div class="release-video-loading">
          <MediaProgress state={state} />
          <button onClick={() => setWanted(false)}>{t('取消加载')}</button>
        </div>
      )}
      <MediaFailure state={state} retry={() => setAttempt((a) => a + 1)} />
      {autoplayRefused && state.phase === 'ready' && <p class="note">{t('请使用视频控件开始播放。')}</p>}
      <figcaption>
        <strong>{props.title}</strong>
        {duration > 0 && ` · ${durationText(duration)}`}
        <br />
        {props.summary}
      </figcaption>
    </figure>
  );
}
