// The go-live icons: a monitor with a play triangle (or a stop square), and the wide form with
// broadcast waves on both sides for the "all screens" buttons.

interface BroadcastIconProps {
  stop?: boolean;
  size?: number;
}

function MonitorShape() {
  return (
    <>
      <rect
        x="1.25"
        y="1.25"
        width="27.5"
        height="22.5"
        rx="6.25"
        fill="none"
        stroke="currentColor"
        strokeWidth={2.5}
      />
      <rect x="13.75" y="23.75" width="2.5" height="2.5" fill="currentColor" />
      <line x1="8.75" y1="27.5" x2="21.25" y2="27.5" stroke="currentColor" strokeWidth={2.5} strokeLinecap="round" />
    </>
  );
}

function PlayOrStop({ stop }: { stop?: boolean }) {
  return stop ? (
    <rect x="10.5833" y="7.96289" width="8.8335" height="8.8335" rx="2" fill="currentColor" />
  ) : (
    <path
      d="M11.9 7.62 L19.7 12.08 L11.9 16.54 Z"
      fill="currentColor"
      stroke="currentColor"
      strokeWidth={1.9}
      strokeLinejoin="round"
    />
  );
}

export function BroadcastIcon({ stop, size = 18 }: BroadcastIconProps) {
  return (
    <svg aria-hidden="true" width={size} height={size} viewBox="0 0 30 30" className="shrink-0">
      <MonitorShape />
      <PlayOrStop stop={stop} />
    </svg>
  );
}

export function BroadcastAllIcon({ stop, size = 18 }: BroadcastIconProps) {
  return (
    <svg aria-hidden="true" width={(size * 51) / 29} height={size} viewBox="0 0 51 29" className="shrink-0">
      <g transform="translate(10.9805 -0.447266)">
        <MonitorShape />
      </g>
      <g transform="translate(11 0)">
        <PlayOrStop stop={stop} />
      </g>
      <g fill="none" stroke="currentColor" strokeWidth={3} strokeLinecap="round">
        <line x1="7.48047" y1="6.05273" x2="7.48047" y2="18.0527" />
        <line x1="44.4805" y1="6.05273" x2="44.4805" y2="18.0527" />
        <line x1="2.48047" y1="8.55273" x2="2.48047" y2="15.5527" />
        <line x1="49.4805" y1="8.55273" x2="49.4805" y2="15.5527" />
      </g>
    </svg>
  );
}
