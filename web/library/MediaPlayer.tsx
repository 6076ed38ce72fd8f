// The player under the media pages: the console's hidden video is the only sound of a media
// video (the outputs play it muted); its state reaches the outputs through the store.
import { useEffect, useRef, useState } from "react";
import { Image as ImageIcon, Pause, Play, Repeat, X } from "lucide-react";
import type { MediaFile } from "../content/model";
import { activePresetOf, useAppStore } from "../content/store";
import { applyAudioOutput } from "../media/audioSink";
import { mergeClassNames } from "../ui/classNames";

/** Minutes and two-digit seconds; "0:00" for unknown or negative times. */
export function clockText(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

function VideoPlayer({ file, onClose }: { file: MediaFile; onClose: () => void }) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const playing = useAppStore((s) => s.videoPlaying);
  const loop = useAppStore((s) => s.videoLoop);
  const screenMode = useAppStore((s) => activePresetOf(s)?.screenMode ?? "current");
  const audioOutputId = useAppStore((s) => s.audioOutputId);
  const [fraction, setFraction] = useState(0);
  const [duration, setDuration] = useState(0);
  const [current, setCurrent] = useState(0);

  useEffect(() => {
    const v = videoRef.current;
    if (!v) return;
    if (playing && v.paused) v.play().catch(() => undefined);
    else if (!playing && !v.paused) v.pause();
  }, [playing, file.url]);

  useEffect(() => {
    const v = videoRef.current;
    if (v?.parentElement) applyAudioOutput(audioOutputId, v.parentElement);
  }, [audioOutputId, file.url]);

  useEffect(() => {
    if (screenMode === "black" || screenMode === "default") useAppStore.getState().setVideoPlaying(false);
  }, [screenMode]);

  const toggle = () => {
    const s = useAppStore.getState();
    const next = !s.videoPlaying;
    if (next && s.liveMediaFileId !== file.id) s.activateLiveMedia(file.id);
    s.setVideoPlaying(next);
  };

  const seek = (clientX: number) => {
    const bar = barRef.current;
    const v = videoRef.current;
    if (!bar || !v || !duration) return;
    const r = bar.getBoundingClientRect();
    const f = Math.min(1, Math.max(0, (clientX - r.left) / r.width));
    const t = f * duration;
    v.currentTime = t;
    setFraction(f);
    useAppStore.getState().setVideoCurrentTime(t);
  };

  return (
    <div dir="rtl" className="border-t border-border bg-card px-3 py-2" data-testid="media-player">
      <video
        ref={videoRef}
        src={file.url}
        loop={loop}
        className="hidden"
        preload="metadata"
        onLoadedMetadata={(e) => setDuration(e.currentTarget.duration || 0)}
        onTimeUpdate={(e) => {
          const v = e.currentTarget;
          setCurrent(v.currentTime);
          setFraction(v.duration ? v.currentTime / v.duration : 0);
        }}
        onEnded={() => useAppStore.getState().setVideoPlaying(false)}
      />
      <div className="flex items-center gap-2">
        <button
          type="button"
          onClick={toggle}
          title={playing ? "إيقاف مؤقت" : "تشغيل"}
          aria-label={playing ? "إيقاف مؤقت" : "تشغيل"}
          data-testid="media-play"
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-primary text-primary-foreground"
        >
          {playing ? <Pause size={14} /> : <Play size={14} />}
        </button>
        <span className="min-w-0 flex-1 truncate text-[12px] font-medium">{file.name}</span>
        <span className="shrink-0 rounded-full bg-primary/15 px-1.5 text-[10px] text-primary">فيديو</span>
        <button
          type="button"
          title={loop ? "التكرار مفعّل" : "بدون تكرار"}
          aria-label={loop ? "التكرار مفعّل" : "بدون تكرار"}
          aria-pressed={loop}
          onClick={() => useAppStore.getState().setVideoLoop(!loop)}
          className={mergeClassNames(
            "flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted",
            loop && "bg-primary/15 text-primary",
          )}
        >
          <Repeat size={13} />
        </button>
        <button
          type="button"
          title="إغلاق"
          aria-label="إغلاق"
          onClick={() => {
            videoRef.current?.pause();
            onClose();
          }}
          className="flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted"
        >
          <X size={14} />
        </button>
      </div>
      <div className="mt-2 flex items-center gap-2 text-[10px] tabular-nums text-muted-foreground">
        <span>{clockText(current)}</span>
        <div
          ref={barRef}
          data-testid="media-seek"
          dir="ltr"
          className="relative h-1.5 flex-1 cursor-pointer rounded-full bg-muted"
          onClick={(e) => seek(e.clientX)}
        >
          <div className="absolute inset-y-0 left-0 rounded-full bg-primary" style={{ width: `${fraction * 100}%` }} />
        </div>
        <span>{duration ? clockText(duration) : "0:00"}</span>
      </div>
    </div>
  );
}

/** The player of the selected file: a video card, or a one-line bar for any other file. */
export function MediaPlayer({ file, onClose }: { file: MediaFile; onClose: () => void }) {
  if (file.type === "video" && file.url) return <VideoPlayer key={file.id} file={file} onClose={onClose} />;
  return (
    <div
      dir="rtl"
      className="flex items-center gap-2 border-t border-border bg-card px-3 py-2"
      data-testid="media-player"
    >
      <ImageIcon size={14} className="shrink-0 text-primary" />
      <span className="min-w-0 flex-1 truncate text-[12px] font-medium">{file.name}</span>
      <button
        type="button"
        title="إيقاف العرض"
        aria-label="إيقاف العرض"
        onClick={onClose}
        className="flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted"
      >
        <X size={14} />
      </button>
    </div>
  );
}
