// The simple layout: a search box with the screen-target menu, a row of section tabs and one
// content card. Its state starts afresh on every mount. The parts read the store themselves, so
// a slide change or a typed letter renders only the part it concerns.
import { useEffect, useRef, useState } from "react";
import { motion } from "framer-motion";
import { SimpleModeContext } from "../library/simpleMode";
import { useAppStore } from "../content/store";
import { goLiveOnNewSlide } from "./simpleActions";
import { ControlRow } from "./simple/ControlRow";
import { SectionCard, SIMPLE_EASE, type SimpleView } from "./simple/SectionCard";
import { SectionTabs } from "./simple/SectionTabs";
import type { SimpleSectionId } from "./simple/sections";
import { SimpleSearch } from "./simple/SimpleSearch";

/** The layout's live rules: the first preset is the active one, and a new slide goes on air. */
function SimpleLiveRules() {
  const lastLiveId = useRef<string | null>(useAppStore.getState().liveSlide?.id ?? null);
  const liveSlide = useAppStore((s) => s.liveSlide);
  const selectedSlideIndex = useAppStore((s) => s.selectedSlideIndex);

  useEffect(() => {
    const s = useAppStore.getState();
    const first = s.outputPresets[0];
    if (first && s.activePresetId !== first.id) s.setActivePreset(first.id);
  }, []);

  useEffect(() => {
    lastLiveId.current = goLiveOnNewSlide(lastLiveId.current);
  }, [liveSlide, selectedSlideIndex]);
  return null;
}

export function SimpleLayout() {
  const [section, setSection] = useState<SimpleSectionId | null>(null);
  const [view, setView] = useState<SimpleView>("section");

  useEffect(
    () =>
      useAppStore.subscribe((state, prev) => {
        if (state.activeSection !== prev.activeSection && state.activeSection === "playlists") {
          setSection("playlists");
          setView("section");
        }
        if (state.selectedSongId !== prev.selectedSongId && state.selectedSongId) setView("slides");
        if (state.selectedLiturgyPath !== prev.selectedLiturgyPath && state.selectedLiturgyPath) setView("slides");
      }),
    [],
  );

  const openSlides = (id: SimpleSectionId) => {
    setSection(id);
    setView("slides");
  };
  const pressTab = (id: SimpleSectionId) => {
    if (section === id && view === "section") setSection(null);
    else {
      setSection(id);
      setView("section");
    }
  };

  const open = section !== null;
  return (
    <SimpleModeContext.Provider value={true}>
      <SimpleLiveRules />
      <div className="flex h-full flex-col items-center overflow-hidden px-6" dir="rtl" data-testid="simple-layout">
        <motion.div
          className="shrink-0"
          initial={false}
          animate={{ height: open ? 16 : "12vh" }}
          transition={{ duration: 0.42, ease: SIMPLE_EASE }}
        />
        <img
          src="/Logo_wide.png"
          alt="Zelmora"
          draggable={false}
          className="h-14 shrink-0 select-none"
          data-testid="simple-logo"
        />
        <div className="mt-4 flex w-full max-w-[600px] shrink-0 flex-col gap-3">
          <ControlRow />
          <SimpleSearch
            onRemoteScreen={() => useAppStore.getState().openOverlay("remoteScreen")}
            onOpenSlides={openSlides}
          />
          <SectionTabs section={section} onPress={pressTab} />
        </div>
        <SectionCard section={section} view={view} onBack={() => setView("section")} onClose={() => setSection(null)} />
        <div className="h-6 shrink-0" />
      </div>
    </SimpleModeContext.Provider>
  );
}
