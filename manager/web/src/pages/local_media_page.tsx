// `LocalMediaPage`: the file input of one camera: its path, playback
// settings and placement, start and stop, what plays, and the orientation
// question. The work is the page controller's; this draws it.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import type { ControlRequest, ControlView, Reply } from '../control/client';
import type { SlotSnapshot } from '../control/snapshot';
import { OrientationDialog } from '../dialogs/orientation_dialog';
import { kFrameRates, kModes, kOffsetLimit, kRotations, kSizes, readConfig } from '../media/config';
import { offsetFromText, secondsFromText, shownText } from '../media/number_text';
import { MediaPageController } from '../media/page_controller';
import { kPlacementStatusText, mediaRules, statusLines } from '../media/page_view';
import { usePreferences } from '../prefs/provider';
import { onDroppedPaths } from './file_drop';
import { SelectList, type SelectListProps } from './select_list';

export interface DirtyReport {
  media?: boolean;
  placement?: boolean;
}

const ignore = () => {};
const valueOf = (event: Event) => (event.currentTarget as HTMLInputElement | HTMLSelectElement).value;

// A number field that keeps what is typed and commits only what `commit`
// accepts; on leaving it shows the committed value again.
function NumberField(props: {
  id: string;
  label: string;
  value: number;
  disabled: boolean;
  min: number;
  max: number;
  onText: (text: string) => void;
}) {
  const [raw, setRaw] = useState<string | null>(null);
  return (
    <input
      id={props.id}
      type="text"
      inputMode="numeric"
      aria-label={props.label}
      title={`${props.min} – ${props.max}`}
      disabled={props.disabled}
      value={shownText(raw, props.value)}
      onInput={(event) => {
        const text = valueOf(event);
        setRaw(text);
        props.onText(text);
      }}
      onBlur={() => setRaw(null)}
    />
  );
}

// A labelled list; `options` are [value, shown text].
function Choice(props: SelectListProps<string> & { label: string; disabled: boolean }) {
  return (
    <label class="setting" for={props.id}>
      <strong>{props.label}</strong>
      <SelectList
        id={props.id}
        disabled={props.disabled}
        value={props.value}
        options={props.options}
        onChange={props.onChange}
      />
    </label>
  );
}

function Panel(props: { title: string; aside?: ComponentChildren; children: ComponentChildren }) {
  const { t } = usePreferences();
  return (
    <div class="panel">
      <div class="panel-head">
        <h2>{t(props.title)}</h2>
        {props.aside}
      </div>
      {props.children}
    </div>
  );
}

export function LocalMediaPage(props: {
  view: ControlView;
  slot: SlotSnapshot;
  request: (request: ControlRequest) => Promise<Reply>;
  onBack: () => void;
  onDirty: (report: DirtyReport) => void;
}) {
  const { t, language } = usePreferences();
  const { view, slot, request, onDirty } = props;
  const n = slot.slot;
  const languageNow = useRef(language);
  languageNow.current = language;
  // One controller for the page's life; the page is created afresh per slot.
  const controller = useMemo(
    () =>
      new MediaPageController({
        slot: n,
        stored: readConfig(slot.config),
        action: request,
        timers: window,
        language: () => languageNow.current,
        setMediaDirty: (media) => onDirty({ media }),
        setPlacementDirty: (placement) => onDirty({ placement }),
      }),
    [],
  );
  const [, changed] = useReducer((k: number, _: void) => k + 1, 0);
  useEffect(() => {
    const unsubscribe = controller.subscribe(() => changed());
    return () => {
      unsubscribe();
      controller.leave();
    };
  }, [controller]);

  const state = controller.state;
  const rules = mediaRules(view, slot, state);
  const lines = statusLines(slot, state);
  const config = state.working;
  const [menuOpen, setMenuOpen] = useState(false);

  const dropAllowed = !rules.playbackDisabled;
  useEffect(() => onDroppedPaths((paths) => controller.drop(paths, dropAllowed)), [controller, dropAllowed]);

  const act = (r: ControlRequest) => void request(r).catch(ignore);
  const pick = (folder: boolean) => {
    setMenuOpen(false);
    void controller.pick(folder);
  };
  const playback = rules.playbackDisabled;
  const placement = rules.controlsDisabled;

  return (
    <section class="page media-page">
      <button class="back" onClick={props.onBack}>
        {t('实例管理')}
      </button>
      <h1 tabIndex={-1}>
        {t('本地媒体 ·')}
        {slot.name}
      </h1>
      <p class="note">{t('快速播放图片或视频，不输出音频。')}</p>
      {!slot.enabled && (
        <div class="bar warning" role="status">
          {t('请先启用此实例。')}
        </div>
      )}

      <div class="actions media-actions">
        <button
          id="media-start"
          class="primary"
          disabled={rules.startDisabled}
          onClick={() => void controller.save(true)}
        >
          {t('开始输出')}
        </button>
        <button id="media-stop" disabled={rules.stopDisabled} onClick={() => act({ op: 'stop', slot: n })}>
          {t('停止输出')}
        </button>
        <button id="media-logs" disabled={rules.logsDisabled} onClick={() => act({ op: 'logs' })}>
          {t('日志')}
        </button>
      </div>

      <div class="media-status" role="status" aria-live="polite">
        <div id="media-state" class="line">
          {t(lines.state)}
        </div>
        {lines.file ? (
          <div id="media-file" class="line" title={lines.file.title}>
            {lines.file.text}
            {lines.file.decoder && ` · ${t(lines.file.decoder)}`}
          </div>
        ) : (
          <div id="media-file" class="line">
            {t(lines.fileHint)}
          </div>
        )}
        <div id="media-notice" class="line">
          {t(lines.notice)}
        </div>
      </div>

      <Panel title="播放设置" aside={rules.running && <span class="note">{t('停止输出后可修改')}</span>}>
        <label class="field wide" for="media-path">
          <strong>{t('输入路径')}</strong>
          <span class="hint">{t('粘贴 Windows“复制文件地址”的带引号路径，或拖入一个文件 / 文件夹。')}</span>
        </label>
        <div class="path-row">
          <input
            id="media-path"
            type="text"
            placeholder={t('图片、视频或纯图片 / 纯视频文件夹')}
            disabled={playback}
            value={config.path}
            onInput={(event) => controller.editPlayback({ path: valueOf(event) })}
          />
          <div class="menu-anchor">
            <button
              id="media-browse"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              disabled={playback}
              onClick={() => setMenuOpen(!menuOpen)}
            >
              {t('浏览…')}
            </button>
            {menuOpen && !playback && (
              <div class="menu" role="menu">
                <button id="media-pick-file" role="menuitem" onClick={() => pick(false)}>
                  {t('选择文件…')}
                </button>
                <button id="media-pick-folder" role="menuitem" onClick={() => pick(true)}>
                  {t('选择文件夹…')}
                </button>
              </div>
            )}
          </div>
        </div>
        <div class="media-grid">
          <Choice
            id="media-mode"
            label={t('播放方式')}
            disabled={playback}
            value={String(config.mode)}
            options={kModes.map(([value, text]) => [String(value), t(text)])}
            onChange={(value) => controller.editPlayback({ mode: Number(value) })}
          />
          <Choice
            id="media-size"
            label={t('输出分辨率')}
            disabled={playback}
            value={`${config.width}x${config.height}`}
            options={kSizes.map(([w, h]) => [`${w}x${h}`, `${w} × ${h}`])}
            onChange={(value) => {
              const [width, height] = value.split('x').map(Number);
              controller.editPlayback({ width, height });
            }}
          />
          <Choice
            id="media-fps"
            label={t('帧率')}
            disabled={playback}
            value={String(config.fps)}
            options={kFrameRates.map((fps) => [String(fps), `${fps} FPS`])}
            onChange={(value) => controller.editPlayback({ fps: Number(value) })}
          />
          <label class="setting" for="media-seconds">
            <strong>{t('图片停留时间（秒 / 张）')}</strong>
            <NumberField
              id="media-seconds"
              label={t('图片停留时间（秒 / 张）')}
              value={config.imageSeconds}
              disabled={playback}
              min={1}
              max={3600}
              onText={(text) => controller.editPlayback({ imageSeconds: secondsFromText(text) })}
            />
          </label>
        </div>
        <div class="buttons start">
          <button id="media-save" disabled={playback} onClick={() => void controller.save(false)}>
            {t('保存设置')}
          </button>
          <span class="note">{t('文件夹不能混放图片与视频。')}</span>
        </div>
      </Panel>

      <Panel
        title="画面调整"
        aside={
          <span id="placement-status" class="note">
            {t(kPlacementStatusText[state.placement])}
          </span>
        }
      >
        {state.placement === 'failed' && (
          <div class="bar error" role="alert">
            <span class="bar-text">{t(state.placementError || '画面调整未保存，请重试。')}</span>
            <button id="placement-retry" disabled={placement} onClick={() => controller.retryPlacement()}>
              {t('重试调整')}
            </button>
          </div>
        )}
        <div class="setting">
          <strong>{t('顺时针旋转')}</strong>
          <div class="toggles" role="group" aria-label={t('顺时针旋转')}>
            {kRotations.map((rotation) => (
              <button
                key={rotation}
                id={`rotation-${rotation}`}
                aria-pressed={config.rotation === rotation}
                class={config.rotation === rotation ? 'selected' : ''}
                disabled={placement}
                onClick={() => controller.editPlacement({ rotation })}
              >
                {rotation}°
              </button>
            ))}
          </div>
        </div>
        {(['X', 'Y'] as const).map((axis) => {
          const key = axis === 'X' ? 'offsetX' : 'offsetY';
          return (
            <div key={axis} class="setting offset">
              <strong>{axis}</strong>
              <input
                id={`offset-${axis.toLowerCase()}-slider`}
                type="range"
                min={-kOffsetLimit}
                max={kOffsetLimit}
                step={1}
                aria-label={t('{0} 位移', [axis])}
                disabled={placement}
                value={String(config[key])}
                onInput={(event) => controller.editPlacement({ [key]: Number(valueOf(event)) })}
              />
              <NumberField
                id={`offset-${axis.toLowerCase()}`}
                label={t('{0} 位移像素', [axis])}
                value={config[key]}
                disabled={placement}
                min={-kOffsetLimit}
                max={kOffsetLimit}
                onText={(text) => {
                  const value = offsetFromText(text);
                  if (value !== null) controller.editPlacement({ [key]: value });
                }}
              />
              <span class="unit">px</span>
            </div>
          );
        })}
        <div class="buttons start">
          <button id="placement-center" disabled={placement} onClick={() => controller.center()}>
            {t('画面居中')}
          </button>
          <span class="note">{t('X 向右，Y 向下；超出画布会裁切。改变旋转会重置位移。')}</span>
        </div>
      </Panel>

      <p class="note">
        {t('内部与外部输入不能同时占用同一实例；不会抢占其他软件的输入。关闭窗口时可选择保留后台播放。')}
      </p>

      {rules.orientationOpen && (
        <OrientationDialog
          mismatches={slot.media.mismatches}
          disabled={rules.orientationDisabled}
          answer={(go) => act({ op: 'orientation', slot: n, continue: go })}
        />
      )}
    </section>
  );
}
