// Filter chips shared by the song list and the global search.
export const CHIP_CLASS =
  "inline-flex items-center gap-1 rounded-full border px-3 py-1 text-[12px] leading-tight transition-colors select-none";
export const CHIP_ACTIVE_CLASS = "border-primary bg-primary/15 text-primary font-medium";
export const CHIP_IDLE_CLASS = "border-border text-muted-foreground hover:border-foreground/30 hover:text-foreground";
