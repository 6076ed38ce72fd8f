// The instrumental track of the selected song, from the offline cache when it is there, else
// streamed; below the pages and the media player in the content column.
import { useEffect, useRef, useState } from "react";
import { Loader2, Music, Pause, Play, X } from "lucide-react";
import { getInstrumentalAudioUrl } from "../services/cloud/dataServer";
import { fetchEncryptedBinary } from "../content/encrypted";
import { openExternalLink } from "../content/links";
import type { Song } from "../content/model";
import { useAppStore } from "../content/store";
import { InstrumentalDownloadButton } from "../media/InstrumentalDownloadButton";
import { downloadInstrumental, loadCachedInstrumental, streamInstrumental } from "../media/instrumentals";
import { requireOnline } from "../notice/online";
import { showSnack } from "../notice/snack";
import { clockText } from "./MediaPlayer";

export const PLAYER_TEXTS = {
  firstPlay: "تشغيل هذه الموسيقى لأول مرة",
  streamInstead: "تعذّر حفظ الموسيقى على الجهاز — سيتم تشغيلها من الإنترنت",
  unavailable: "تعذّر تشغيل الموسيقى الآن — تحقق من الاتصال ثم حاول مرة أخرى",
} as const;

const THUMB = 14;

export function SeekBar({
  progress,
  duration,
  fmt,
  onSeek,
}: {
  progress: number;
  duration: number;
  fmt: (seconds: number) => string;
  onSeek: (seconds: number) => void;
}) {
  const [dragValue, setDragValue] = useState<number | null>(null);
  const [hoverAt, setHoverAt] = useState<{ share: number } | null>(null);
  const value = dragValue ?? (progress / 100) * duration;
  const pct = duration > 0 ? (value / duration) * 100 : 0;
  const commit = () => {
    if (dragValue === null) return;
    onSeek(dragValue);
    setDragValue(null);
  };
  const shareAt = (el: HTMLElement, clientX: number) => {
    const r = el.getBoundingClientRect();
    return Math.min(1, Math.max(0, (clientX - r.left - THUMB / 2) / Math.max(1, r.width - THUMB)));
  };
  return (
    <div className="relative flex-1" dir="ltr">
      {hoverAt && duration > 0 && (
        <span
          className="pointer-events-none absolute -top-6 -translate-x-1/2 rounded bg-black/80 px-1 text-[10px] text-white"
          style={{ left: `calc(${THUMB / 2}px + ${hoverAt.share} * (100% - ${THUMB}px))` }}
        >
          {fmt(hoverAt.share * duration)}
        </span>
      )}
      <input
        type="range"
        aria-label="موضع التشغيل"
        min={0}
        max={duration || 0}
        step={0.1}
        value={value}
        disabled={duration === 0}
        style={{ ["--seek-pct" as string]: `${pct}%` }}
        className="w-full accent-primary"
        onChange={(e) => setDragValue(Number(e.target.value))}
        onPointerUp={commit}
        onKeyUp={commit}
        onBlur={commit}
        onPointerMove={(e) => setHoverAt({ share: shareAt(e.currentTarget, e.clientX) })}
        onPointerLeave={() => setHoverAt(null)}
      />
    </div>
  );
}

export function InstrumentalPlayer() {
  const song = useAppStore((s) => s.getSelectedSong());
  const audioRef = useRef<HTMLAudioElement | null>(null);
  const ownUrl = useRef<string | null>(null);
  const [loaded, setLoaded] = useState<Song | null>(null);
  const [visible, setVisible] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState(0);
  const [position, setPosition] = useState(0);
  const [storedDuration, setStoredDuration] = useState(0);
  const [elementDuration, setElementDuration] = useState(0);
  const loadedRef = useRef<Song | null>(null);
  loadedRef.current = loaded;

  if (!audioRef.current && typeof Audio !== "undefined") audioRef.current = new Audio();

  const setSource = (url: string | null, owned: boolean) => {
    const a = audioRef.current;
    if (ownUrl.current && ownUrl.current !== url) URL.revokeObjectURL(ownUrl.current);
    ownUrl.current = owned ? url : null;
    if (!a) return;
    if (url) a.src = url;
    else {
      a.removeAttribute("src");
      a.load();
    }
  };
  const hasSource = () => !!audioRef.current?.getAttribute("src");

  useEffect(() => {
    const a = audioRef.current;
    if (!a) return;
    const onTime = () => {
      setPosition(a.currentTime);
      setProgress(a.duration ? (a.currentTime / a.duration) * 100 : 0);
    };
    const onMeta = () => setElementDuration(Number.isFinite(a.duration) ? a.duration : 0);
    const onEnd = () => {
      setPlaying(false);
      setProgress(0);
      setPosition(0);
    };
    a.addEventListener("timeupdate", onTime);
    a.addEventListener("loadedmetadata", onMeta);
    a.addEventListener("ended", onEnd);
    return () => {
      a.removeEventListener("timeupdate", onTime);
      a.removeEventListener("loadedmetadata", onMeta);
      a.removeEventListener("ended", onEnd);
      a.pause();
      if (ownUrl.current) URL.revokeObjectURL(ownUrl.current);
    };
  }, []);

  const instrumental = song?.instrumental;
  useEffect(() => {
    if (!song || !instrumental) return;
    if (loadedRef.current?.id === song.id && visible) return;
    if (!instrumental.localFile && !instrumental.remoteUrl && !instrumental.storagePath) return;
    audioRef.current?.pause();
    setSource(null, false);
    setLoaded(song);
    setVisible(true);
    setPlaying(false);
    setProgress(0);
    setPosition(0);
    setElementDuration(0);
    setStoredDuration(instrumental.durationSec ?? 0);
    let current = true;
    const id = song.id;
    if (instrumental.localFile) {
      fetchEncryptedBinary(
        `/data-enc/Instrumental/${encodeURIComponent(instrumental.localFile)}.enc`,
        "audio/mpeg",
      ).then(
        (url) => (current ? setSource(url, true) : URL.revokeObjectURL(url)),
        (err) => console.warn("[instrumental] built-in track missing", err),
      );
    } else {
      void loadCachedInstrumental(id).then((url) => {
        if (!current) {
          if (url) URL.revokeObjectURL(url);
          return;
        }
        if (url) setSource(url, true);
        else if (!instrumental.storagePath && instrumental.remoteUrl) setSource(instrumental.remoteUrl, false);
      });
    }
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- another song or track loads, not a new song object
  }, [song?.id, instrumental]);

  /** Whether playing may start, with the source set when it may. */
  const prepare = async (): Promise<boolean> => {
    const s = loadedRef.current;
    const track = s?.instrumental;
    if (!s || !track) return false;
    if (hasSource()) return true;
    const cached = await loadCachedInstrumental(s.id);
    if (cached) {
      setSource(cached, true);
      return true;
    }
    if (!requireOnline(PLAYER_TEXTS.firstPlay)) return false;
    if (track.storagePath && track.downloadable !== false) {
      setBusy(true);
      const ok = await downloadInstrumental(s.id, true);
      setBusy(false);
      if (ok) {
        const url = await loadCachedInstrumental(s.id);
        if (url) {
          setSource(url, true);
          return true;
        }
      }
      if (!useAppStore.getState().isSignedIn) return false;
      showSnack(PLAYER_TEXTS.streamInstead, "info");
    }
    if (track.storagePath) {
      const answer = await getInstrumentalAudioUrl(track.storagePath).catch(() => ({ error: "unavailable" as const }));
      if ("url" in answer) {
        setBusy(true);
        const url = await streamInstrumental(answer);
        setBusy(false);
        if (url) {
          setSource(url, true);
          return true;
        }
        showSnack(PLAYER_TEXTS.unavailable, "error");
        return false;
      }
      if (answer.error === "auth-required") useAppStore.getState().requestSignIn("play");
      else showSnack(PLAYER_TEXTS.unavailable, "error");
      return false;
    }
    if (track.remoteUrl) {
      setSource(track.remoteUrl, false);
      return true;
    }
    return false;
  };

  const toggle = async () => {
    const a = audioRef.current;
    if (busy || !a) return;
    if (playing) {
      a.pause();
      setPlaying(false);
      return;
    }
    if (!(await prepare())) return;
    setPlaying(true);
    try {
      await a.play();
    } catch {
      setPlaying(false);
    }
  };

  if (!visible || !loaded?.instrumental) return null;
  const track = loaded.instrumental;
  const duration = elementDuration || storedDuration;
  return (
    <div dir="rtl" className="shrink-0 border-t border-border bg-card px-3 py-2" data-testid="instrumental-player">
      <div className="flex items-center gap-2">
        <button
          type="button"
          onClick={() => void toggle()}
          aria-label={busy ? "جارٍ التحضير" : playing ? "إيقاف مؤقت" : "تشغيل"}
          data-testid="instrumental-play"
          data-state={busy ? "busy" : playing ? "playing" : "stopped"}
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-violet-500 text-white"
        >
          {busy ? <Loader2 size={14} className="animate-spin" /> : playing ? <Pause size={14} /> : <Play size={14} />}
        </button>
        <Music size={12} className="shrink-0 text-violet-400" />
        <span className="max-w-[55%] truncate text-[12px] font-medium">{loaded.title}</span>
        {track.distributor &&
          (track.distributorUrl ? (
            <button
              type="button"
              title="صفحة الناشر"
              onClick={() => openExternalLink(track.distributorUrl!)}
              className="truncate text-[10px] text-primary hover:underline"
            >
              {track.distributor}
            </button>
          ) : (
            <span className="truncate text-[10px] text-muted-foreground">{track.distributor}</span>
          ))}
        <span className="ms-auto" />
        <InstrumentalDownloadButton
          songId={loaded.id}
          downloadable={track.downloadable}
          hasLocalFile={!!track.localFile}
        />
        <button
          type="button"
          title="إغلاق"
          aria-label="إغلاق"
          onClick={() => {
            audioRef.current?.pause();
            setSource(null, false);
            setPlaying(false);
            setVisible(false);
            setLoaded(null);
          }}
          className="flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted"
        >
          <X size={14} />
        </button>
      </div>
      {/* The bar runs left to right: the position sits at its start, the duration at its end. */}
      <div dir="ltr" className="mt-1.5 flex items-center gap-2 text-[10px] tabular-nums text-muted-foreground">
        <span>{clockText(position)}</span>
        <SeekBar
          progress={progress}
          duration={duration}
          fmt={clockText}
          onSeek={(t) => {
            const a = audioRef.current;
            if (a && elementDuration > 0) a.currentTime = t;
          }}
        />
        <span>{clockText(duration)}</span>
      </div>
    </div>
  );
}
