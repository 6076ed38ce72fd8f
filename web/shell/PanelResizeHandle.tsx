// The drag handle between two columns: reports the horizontal movement of every mouse move
// since the previous one until the button is released.
import { useEffect, useRef, useState } from "react";
import { mergeClassNames } from "../ui/classNames";

export interface PanelResizeHandleProps {
  onResize: (dx: number) => void;
  className?: string;
}

export function PanelResizeHandle({ onResize, className }: PanelResizeHandleProps) {
  const [active, setActive] = useState(false);
  const onResizeRef = useRef(onResize);
  onResizeRef.current = onResize;
  const lastX = useRef(0);

  useEffect(() => {
    if (!active) return;
    const move = (e: MouseEvent) => {
      const dx = e.clientX - lastX.current;
      lastX.current = e.clientX;
      if (dx !== 0) onResizeRef.current(dx);
    };
    const up = () => setActive(false);
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
  }, [active]);

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      className={mergeClassNames(
        "panel-resizer relative w-[5px] shrink-0 cursor-col-resize select-none",
        active && "active",
        className,
      )}
      onMouseDown={(e) => {
        e.preventDefault();
        lastX.current = e.clientX;
        setActive(true);
      }}
    />
  );
}
