// Guided tours: the window dimmed but for a spotlight on one area, and a box beside it that
// explains the area. Nothing is stored; a tour can be taken any number of times.
import { useCallback, useLayoutEffect, useState } from "react";
import { motion, useIsPresent } from "framer-motion";
import { Check, ChevronLeft, X } from "lucide-react";

export type TourPlacement = "left" | "right" | "top" | "bottom" | "center";

export interface TourStep {
  id: string;
  target: string;
  placement: TourPlacement;
  title: string;
  description: string;
}

export const ADVANCED_TOUR_STEPS: readonly TourStep[] = [
  {
    id: "sidebar",
    target: '[data-tour="sidebar"]',
    placement: "left",
    title: "التنقل الرئيسي",
    description: "من هنا تتنقل بين أقسام التطبيق — المكتبة، الكتاب المقدس، قوائم التشغيل، الوسائط، والإعدادات.",
  },
  {
    id: "col1",
    target: '[data-tour="col1"]',
    placement: "left",
    title: "مكتبة المحتوى",
    description: "هنا تجد قائمة التسابيح والأغاني. ابحث بسرعة وحدد الأغنية التي تريد عرضها للجمهور.",
  },
  {
    id: "col2",
    target: '[data-tour="col2"]',
    placement: "left",
    title: "الشرائح والمقاطع",
    description: "بعد اختيار الأغنية تظهر هنا جميع المقاطع. اضغط على أي مقطع لعرضه فوراً على الشاشة.",
  },
  {
    id: "col3-screens",
    target: '[data-tour="col3-screens"]',
    placement: "right",
    title: "تبويبات الشاشات",
    description:
      "أضف شاشات عرض متعددة — نافذة عائمة، شاشة خارجية، الجهاز الحالي، أو شاشة عن بُعد عبر الإنترنت — وتحكم في كل شاشة باستقلالية.",
  },
  {
    id: "col3-live",
    target: '[data-tour="col3-live"]',
    placement: "right",
    title: "ابدأ البث المباشر",
    description:
      'اختر شاشة العرض من القائمة، ثم اضغط "بث الشاشة" بجانبها لبدء العرض عليها. "بث جميع الشاشات" في الشريط العلوي يبث كل المشاهد دفعةً واحدة.',
  },
  {
    id: "col3-settings-section",
    target: '[data-tour="col3-settings-section"]',
    placement: "right",
    title: "إعدادات العرض والتصميم",
    description: "عدّل نمط الانتقال بين الشرائح والقالب المرئي جنباً إلى جنب، وتحكم في حجم الخط لكل شاشة على حدة.",
  },
];

export const SIMPLE_TOUR_STEPS: readonly TourStep[] = [
  {
    id: "simple-search",
    target: '[data-tour-simple="search"]',
    placement: "bottom",
    title: "ابحث عن أي محتوى",
    description: "اكتب اسم الترنيمة أو آية من الكتاب المقدس أو اسم لحن — ستظهر النتائج فوراً من كل المصادر دفعةً واحدة.",
  },
  {
    id: "simple-screen",
    target: '[data-tour-simple="screen"]',
    placement: "bottom",
    title: "اختر شاشة العرض",
    description:
      "من هنا تحدد أين يظهر المحتوى — الشاشة الحالية، نافذة عائمة، أو شاشة خارجية متصلة. اضغط على المقطع لبدء البث فوراً.",
  },
  {
    id: "simple-tabs",
    target: '[data-tour-simple="tabs"]',
    placement: "top",
    title: "خيارات التحكم والمحتوى",
    description: "هذه الأيقونات تفتح الأقسام المختلفة — الترانيم، الكتاب المقدس، قوائم التشغيل، الوسائط، والإعدادات.",
  },
];

export const TOUR_BOX_WIDTH = 300;
export const TOUR_BOX_HEIGHT = 170;
const SPOT_MARGIN = 10;
const BOX_GAP = 20;
const EDGE = 12;

export interface TourRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface TourBoxPlace {
  top: number;
  left: number;
  origin: string;
}

export function tourTargetRect(selector: string): TourRect | null {
  const el = document.querySelector(selector);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}

/** Where the box goes beside the spotlight, kept inside the window. */
export function placeTourBox(
  rect: TourRect | null,
  placement: TourPlacement,
  w: number,
  h: number,
  viewport: { width: number; height: number } = { width: window.innerWidth, height: window.innerHeight },
): TourBoxPlace {
  const { width: W, height: H } = viewport;
  if (!rect || placement === "center") return { top: H / 2 - h / 2, left: W / 2 - w / 2, origin: "center center" };
  const L = rect.left - SPOT_MARGIN;
  const T = rect.top - SPOT_MARGIN;
  const R = rect.right + SPOT_MARGIN;
  const B = rect.bottom + SPOT_MARGIN;
  const clampY = (y: number) => Math.max(EDGE, Math.min(y, H - h - EDGE));
  const clampX = (x: number) => Math.max(EDGE, Math.min(x, W - w - EDGE));
  switch (placement) {
    case "right":
      return { top: clampY(T), left: clampX(R + BOX_GAP), origin: "left top" };
    case "left":
      return { top: clampY(T), left: clampX(L - w - BOX_GAP), origin: "right top" };
    case "top":
      return { top: clampY(T - h - BOX_GAP), left: clampX(L + (rect.width - w) / 2), origin: "center bottom" };
    case "bottom":
      return { top: clampY(B + BOX_GAP), left: clampX(L + (rect.width - w) / 2), origin: "center top" };
  }
}

export function TourSpotlight({ rect, radius = 8 }: { rect: TourRect | null; radius?: number }) {
  if (!rect) {
    return <div data-testid="tour-spotlight" className="pointer-events-none absolute inset-0 bg-black/60" />;
  }
  const x = Math.max(0, rect.left - SPOT_MARGIN);
  const y = Math.max(0, rect.top - SPOT_MARGIN);
  const w = rect.width + 2 * SPOT_MARGIN;
  const h = rect.height + 2 * SPOT_MARGIN;
  return (
    <svg data-testid="tour-spotlight" className="pointer-events-none absolute inset-0 h-full w-full">
      <defs>
        <mask id="tour-hole">
          <rect width="100%" height="100%" fill="white" />
          <rect data-hole x={x} y={y} width={w} height={h} rx={radius} fill="black" />
        </mask>
      </defs>
      <rect width="100%" height="100%" fill="rgba(0,0,0,0.62)" mask="url(#tour-hole)" />
      <rect
        x={x - 1.5}
        y={y - 1.5}
        width={w + 3}
        height={h + 3}
        rx={radius + 1.5}
        fill="none"
        stroke="hsl(var(--primary) / 0.6)"
        strokeWidth={1.5}
      />
    </svg>
  );
}

export function TourDots({ count, index }: { count: number; index: number }) {
  return (
    <div className="flex items-center gap-1" data-testid="tour-dots">
      {Array.from({ length: count }, (_, i) => (
        <span
          key={i}
          data-state={i === index ? "current" : i < index ? "done" : "ahead"}
          className={
            i === index
              ? "h-[5px] w-[18px] rounded-full bg-primary"
              : i < index
                ? "h-[5px] w-[5px] rounded-full bg-primary/35"
                : "h-[5px] w-[5px] rounded-full bg-muted-foreground/25"
          }
        />
      ))}
    </div>
  );
}

function Tour({ steps, radius, onClose }: { steps: readonly TourStep[]; radius: number; onClose: () => void }) {
  const [index, setIndex] = useState(0);
  const [rect, setRect] = useState<TourRect | null>(null);
  const step = steps[index];
  const measure = useCallback(() => setRect(tourTargetRect(step.target)), [step.target]);
  useLayoutEffect(() => {
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [measure]);
  const last = index === steps.length - 1;
  const box = placeTourBox(rect, step.placement, TOUR_BOX_WIDTH, TOUR_BOX_HEIGHT);
  // closed under an AnimatePresence, the tour fades out and takes nothing while it does
  const present = useIsPresent();
  return (
    <motion.div
      data-testid="tour"
      data-step={step.id}
      dir="rtl"
      className="fixed inset-0"
      style={present ? { zIndex: 9999 } : { zIndex: 9999, pointerEvents: "none" }}
      {...(present ? {} : { inert: "", "data-leaving": "" })}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.2 }}
      onClick={(e) => {
        if (present && !(e.target as HTMLElement).closest("[data-tour-box]")) onClose();
      }}
    >
      <motion.div
        key={`spot-${index}`}
        className="pointer-events-none absolute inset-0"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        transition={{ duration: 0.2 }}
      >
        <TourSpotlight rect={rect} radius={radius} />
      </motion.div>
      {/* a new box per step, springing in; the old one goes at once so its buttons never take a click */}
      <motion.div
        key={step.id}
        data-tour-box
        role="dialog"
        aria-label={step.title}
        className="absolute rounded-xl border border-border bg-card p-4 text-card-foreground shadow-2xl"
        style={{ top: box.top, left: box.left, width: TOUR_BOX_WIDTH, transformOrigin: box.origin }}
        initial={{ opacity: 0, scale: 0.93 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ type: "spring", stiffness: 420, damping: 30 }}
      >
        <div className="mb-2 flex items-center gap-2">
          <h3 className="flex-1 text-[14px] font-bold" data-testid="tour-title">
            {step.title}
          </h3>
          <TourDots count={steps.length} index={index} />
          <button
            type="button"
            aria-label="إغلاق"
            data-testid="tour-close"
            onClick={onClose}
            className="rounded p-0.5 text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <X size={14} />
          </button>
        </div>
        <p className="text-[12.5px] leading-relaxed text-muted-foreground" data-testid="tour-description">
          {step.description}
        </p>
        <div className="mt-3 flex items-center justify-between">
          <button
            type="button"
            data-testid="tour-skip"
            onClick={onClose}
            className="min-h-7 min-w-10 rounded-md px-2 text-[12px] text-muted-foreground hover:text-foreground"
          >
            {last ? "" : "تخطي"}
          </button>
          <button
            type="button"
            data-testid="tour-next"
            onClick={() => (last ? onClose() : setIndex(index + 1))}
            className="flex items-center gap-1 rounded-md bg-primary px-3 py-1.5 text-[12px] font-semibold text-primary-foreground"
          >
            {last ? (
              <>
                تمام <Check size={13} />
              </>
            ) : (
              <>
                التالي <ChevronLeft size={13} />
              </>
            )}
          </button>
        </div>
      </motion.div>
    </motion.div>
  );
}

export function AdvancedTour({ onClose }: { onClose: () => void }) {
  return <Tour steps={ADVANCED_TOUR_STEPS} radius={8} onClose={onClose} />;
}

export function SimpleTour({ onClose }: { onClose: () => void }) {
  return <Tour steps={SIMPLE_TOUR_STEPS} radius={10} onClose={onClose} />;
}
