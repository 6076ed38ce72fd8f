// The player engine of the instrumental track of the selected song: one Audio element, its source
// (the built-in file, the offline cache, a download, a stream or the track's own address), its
// progress and the play, seek and close actions. The player strip draws what it returns.
import { useEffect, useRef, useState } from "react";
import { getInstrumentalAudioUrl } from "../services/cloud/dataServer";
import { fetchEncryptedBinary } from "../content/encrypted";
import type { Song } from "../content/model";
import { useAppStore } from "../content/store";
import { requireOnline } from "../notice/online";
import { showSnack } from "../notice/snack";
import { offlineTracks, streamInstrumental } from "./instrumentals";

export const PLAYER_TEXTS = {
  firstPlay: "تشغيل هذه الموسيقى لأول مرة",
  streamInstead: "تعذّر حفظ الموسيقى على الجهاز — سيتم تشغيلها من الإنترنت",
  unavailable: "تعذّر تشغيل الموسيقى الآن — تحقق من الاتصال ثم حاول مرة أخرى",
} as const;

/**
 * WebKitGTK's media source sometimes asks an object address for a byte range that starts at its
 * very end and takes the refusal for a load failure ("NotSupportedError"); the same bytes load on
 * the next try. Only our own in-memory tracks are tried again, never an address on the network.
 */
export const OWN_SOURCE_TRIES = 4;

function isOwnSourceLoadFailure(e: unknown, a: HTMLMediaElement, own: string | null): boolean {
  return (e as { name?: unknown } | null)?.name === "NotSupportedError" && !!own && a.getAttribute("src") === own;
}

export interface TrackPlayer {
  /** The song whose track is loaded; null once closed. */
  loaded: Song | null;
  visible: boolean;
  playing: boolean;
  /** Preparing the source (a download or a stream) before playing. */
  busy: boolean;
  /** Seconds played. */
  position: number;
  /** Percent played. */
  progress: number;
  /** The element's duration once known, else the one stored with the track. */
  duration: number;
  toggle(): Promise<void>;
  seek(seconds: number): void;
  close(): void;
}

/**
 * One hook: loading, playing, seeking and closing all act on the one Audio element and the object
 * address it owns, which is revoked once, whatever replaces it.
 */
export function useTrackPlayer(song: Song | null): TrackPlayer {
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
  /** Counts the play button's presses: a later press ends the tries of an earlier one. */
  const playRun = useRef(0);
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
      void offlineTracks.loadCachedInstrumental(id).then((url) => {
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
    return prepareSource(s, track, { hasSource, setSource, setBusy });
  };

  const toggle = async () => {
    const a = audioRef.current;
    if (busy || !a) return;
    const run = ++playRun.current;
    if (playing) {
      a.pause();
      setPlaying(false);
      return;
    }
    if (!(await prepare())) return;
    setPlaying(true);
    for (let tried = 1; ; tried++) {
      try {
        await a.play();
        return;
      } catch (e) {
        if (run !== playRun.current) return;
        if (tried < OWN_SOURCE_TRIES && isOwnSourceLoadFailure(e, a, ownUrl.current)) {
          a.load();
          continue;
        }
        setPlaying(false);
        return;
      }
    }
  };

  const close = () => {
    audioRef.current?.pause();
    setSource(null, false);
    setPlaying(false);
    setVisible(false);
    setLoaded(null);
  };

  const seek = (t: number) => {
    const a = audioRef.current;
    if (a && elementDuration > 0) a.currentTime = t;
  };

  return {
    loaded,
    visible,
    playing,
    busy,
    position,
    progress,
    duration: elementDuration || storedDuration,
    toggle,
    seek,
    close,
  };
}

/** What preparing a source may do to the player. */
interface SourceSink {
  hasSource(): boolean;
  setSource(url: string, owned: boolean): void;
  setBusy(busy: boolean): void;
}

/**
 * Whether playing the song's track may start, with the source set when it may: the offline copy,
 * else (online) a download for offline use, a stream, or the track's own address.
 */
async function prepareSource(s: Song, track: NonNullable<Song["instrumental"]>, player: SourceSink): Promise<boolean> {
  if (player.hasSource()) return true;
  const cached = await offlineTracks.loadCachedInstrumental(s.id);
  if (cached) {
    player.setSource(cached, true);
    return true;
  }
  if (!requireOnline(PLAYER_TEXTS.firstPlay)) return false;
  if (track.storagePath && track.downloadable !== false) {
    player.setBusy(true);
    const ok = await offlineTracks.downloadInstrumental(s.id, true);
    player.setBusy(false);
    if (ok) {
      const url = await offlineTracks.loadCachedInstrumental(s.id);
      if (url) {
        player.setSource(url, true);
        return true;
      }
    }
    if (!useAppStore.getState().isSignedIn) return false;
    showSnack(PLAYER_TEXTS.streamInstead, "info");
  }
  if (track.storagePath) {
    const answer = await getInstrumentalAudioUrl(track.storagePath).catch(() => ({ error: "unavailable" as const }));
    if ("url" in answer) {
      player.setBusy(true);
      const url = await streamInstrumental(answer);
      player.setBusy(false);
      if (url) {
        player.setSource(url, true);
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
    player.setSource(track.remoteUrl, false);
    return true;
  }
  return false;
}
