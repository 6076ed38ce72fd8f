// The help section: the program is free, three actions (support, report a problem, contact) and
// the maker's contact channels.
import type { MouseEvent, ReactNode } from "react";
import { BadgeCheck, Bug, ChevronLeft, Gift, Globe, Heart, MessageCircle } from "lucide-react";
import { serviceSettings } from "../../host/app";
import {
  MAKER_FACEBOOK_PAGE,
  MAKER_INSTAGRAM_ACCOUNT,
  MAKER_CONTACT_NUMBER_LOCAL,
  MAKER_NAME,
  makerWhatsAppUrl,
} from "../appInfo";
import { openProblemReport } from "../problemReport";

export function WhatsAppIcon({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M17.47 14.38c-.3-.15-1.76-.87-2.03-.97-.27-.1-.47-.15-.67.15-.2.3-.77.97-.94 1.17-.17.2-.35.22-.64.07-.3-.15-1.26-.46-2.39-1.47-.88-.79-1.48-1.76-1.65-2.06-.17-.3-.02-.46.13-.6.13-.13.3-.35.45-.52.15-.17.2-.3.3-.5.1-.2.05-.37-.02-.52-.08-.15-.67-1.61-.92-2.2-.24-.58-.49-.5-.67-.51h-.57c-.2 0-.52.07-.79.37-.27.3-1.04 1.02-1.04 2.48s1.07 2.88 1.21 3.08c.15.2 2.1 3.2 5.08 4.49.71.31 1.26.49 1.7.63.71.22 1.36.19 1.87.12.57-.09 1.76-.72 2.01-1.41.25-.7.25-1.29.17-1.41-.07-.13-.27-.2-.57-.35zM12.04 21.5h-.01a9.4 9.4 0 0 1-4.8-1.32l-.34-.2-3.57.94.95-3.48-.22-.36a9.43 9.43 0 0 1-1.45-5.03c0-5.2 4.24-9.44 9.45-9.44a9.4 9.4 0 0 1 6.68 2.77 9.38 9.38 0 0 1 2.76 6.68c0 5.21-4.24 9.44-9.45 9.44zm8.04-17.49A11.3 11.3 0 0 0 12.04.67C5.77.67.67 5.77.67 12.03c0 2 .52 3.96 1.52 5.68L.57 23.33l5.75-1.51a11.33 11.33 0 0 0 5.42 1.38h.01c6.26 0 11.36-5.1 11.36-11.36 0-3.03-1.18-5.89-3.33-8.03z" />
    </svg>
  );
}

function FacebookMark({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M24 12.07C24 5.4 18.63 0 12 0S0 5.4 0 12.07c0 6.03 4.39 11.02 10.13 11.93v-8.44H7.08v-3.49h3.05V9.41c0-3.02 1.79-4.69 4.53-4.69 1.31 0 2.68.24 2.68.24v2.97h-1.51c-1.49 0-1.96.93-1.96 1.89v2.25h3.33l-.53 3.49h-2.8V24C19.61 23.09 24 18.1 24 12.07z" />
    </svg>
  );
}

function InstagramMark({ size = 16 }: { size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      aria-hidden="true"
    >
      <rect x="2" y="2" width="20" height="20" rx="5" />
      <circle cx="12" cy="12" r="4.2" />
      <circle cx="17.6" cy="6.4" r="1" fill="currentColor" stroke="none" />
    </svg>
  );
}

const REPORT_LINK = "#report";

export interface HelpActionCard {
  icon: ReactNode;
  title: string;
  href: string;
  color: string;
}

export function helpActionCards(site: string, whatsApp: string): HelpActionCard[] {
  return [
    { icon: <Gift size={20} />, title: "تبرّع لدعمنا", href: site, color: "text-amber-500 bg-amber-500/15" },
    { icon: <Bug size={20} />, title: "أبلغ عن مشكلة", href: REPORT_LINK, color: "text-rose-500 bg-rose-500/15" },
    { icon: <MessageCircle size={20} />, title: "تواصل معنا", href: whatsApp, color: "text-blue-500 bg-blue-500/15" },
  ];
}

export function helpContactLinks(site: string, whatsApp: string) {
  const domain = (() => {
    try {
      return site ? new URL(site).hostname.replace(/^www\./, "") : "";
    } catch {
      return site;
    }
  })();
  return [
    { icon: <Globe size={16} />, label: "الموقع", value: domain, href: site, color: "text-blue-500 bg-blue-500/15" },
    {
      icon: <WhatsAppIcon />,
      label: "واتساب",
      value: MAKER_CONTACT_NUMBER_LOCAL,
      href: whatsApp,
      color: "text-green-500 bg-green-500/15",
    },
    {
      icon: <FacebookMark />,
      label: "فيسبوك",
      value: MAKER_FACEBOOK_PAGE ? `@${MAKER_FACEBOOK_PAGE}` : "",
      href: MAKER_FACEBOOK_PAGE ? `https://www.facebook.com/${encodeURIComponent(MAKER_FACEBOOK_PAGE)}` : "",
      color: "text-blue-700 bg-blue-700/15",
    },
    {
      icon: <InstagramMark />,
      label: "إنستجرام",
      value: MAKER_INSTAGRAM_ACCOUNT ? `@${MAKER_INSTAGRAM_ACCOUNT}` : "",
      href: MAKER_INSTAGRAM_ACCOUNT ? `https://www.instagram.com/${encodeURIComponent(MAKER_INSTAGRAM_ACCOUNT)}` : "",
      color: "text-pink-500 bg-pink-500/15",
    },
  ];
}

/** Links open in a new window with neither opener nor referrer; an unset address opens nothing. */
function linkProps(href: string) {
  return href
    ? { href, target: "_blank", rel: "noopener noreferrer", referrerPolicy: "no-referrer" as const }
    : { "aria-disabled": true as const };
}

export function HelpPage() {
  const site = serviceSettings().websiteUrl;
  const whatsApp = makerWhatsAppUrl();
  const cards = helpActionCards(site, whatsApp);
  const onCard = (e: MouseEvent, href: string) => {
    if (href === REPORT_LINK) {
      e.preventDefault();
      openProblemReport();
    } else if (!href) e.preventDefault();
  };
  return (
    <div className="flex h-full flex-col" dir="rtl" data-testid="help-page">
      <div className="flex h-[60px] shrink-0 items-center gap-2 border-b border-border px-4">
        <span className="flex h-8 w-8 items-center justify-center rounded-lg bg-rose-500/15 text-rose-500">
          <Heart size={16} fill="currentColor" />
        </span>
        <h2 className="t-panel-title">ساعدنا</h2>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-6">
        <div className="relative mx-auto flex w-fit justify-center">
          <span className="absolute -left-6 -top-4 h-20 w-20 rounded-full bg-primary/25 blur-2xl" />
          <span className="absolute -bottom-4 -right-6 h-16 w-16 rounded-full bg-primary/20 blur-2xl" />
          <img src="/Dark logo.png" alt={MAKER_NAME} draggable={false} className="relative h-16 w-auto" />
        </div>
        <div className="relative mt-6 text-center">
          <span className="pointer-events-none absolute -top-6 right-1/2 translate-x-1/2 select-none text-[72px] leading-none text-primary/10">
            ”
          </span>
          <p
            className="relative text-[26px] font-bold"
            style={{ fontFamily: "'Tajawal', 'Cairo', sans-serif" }}
            data-testid="help-verse"
          >
            {"مجاناً أخذتم، "}
            <span className="text-primary">مجاناً اعطوا</span>
          </p>
          <p className="mt-1 text-[12px] text-muted-foreground">متى ١٠ : ٨</p>
        </div>
        <p className="mx-auto mt-4 max-w-[440px] text-center text-[13px] leading-relaxed text-muted-foreground">
          {`جميع منتجات ${MAKER_NAME} مجانية تماماً وستبقى مجانية إلى الأبد. نؤمن أن الكنيسة العربية تستحق أفضل الأدوات التقنية دون أي تكلفة.`}
        </p>
        <div className="mt-4 flex flex-wrap justify-center gap-2">
          {["بلا اشتراك", "بلا إعلانات", "بلا قيود"].map((b) => (
            <span
              key={b}
              className="flex items-center gap-1 rounded-full bg-emerald-500/15 px-2.5 py-1 text-[11.5px] text-emerald-500"
            >
              <BadgeCheck size={13} /> {b}
            </span>
          ))}
        </div>
        <div className={`mt-6 grid gap-2 ${cards.length === 3 ? "grid-cols-3" : "grid-cols-2"}`}>
          {cards.map((c) => (
            <a
              key={c.title}
              {...linkProps(c.href)}
              data-testid="help-card"
              onClick={(e) => onCard(e, c.href)}
              className="flex flex-col items-center gap-2 rounded-xl border border-border bg-card p-3 text-center hover:bg-muted"
            >
              <span className={`flex h-10 w-10 items-center justify-center rounded-lg ${c.color}`}>{c.icon}</span>
              <span className="text-[12px] font-semibold">{c.title}</span>
            </a>
          ))}
        </div>
        <h3 className="mb-2 mt-6 text-[12px] font-semibold text-muted-foreground">تواصل معنا</h3>
        <div className="divide-y divide-border overflow-hidden rounded-xl border border-border bg-card">
          {helpContactLinks(site, whatsApp).map((l) => (
            <a
              key={l.label}
              {...linkProps(l.href)}
              data-testid="help-contact"
              onClick={(e) => !l.href && e.preventDefault()}
              className="flex items-center gap-3 px-3 py-2.5 hover:bg-muted"
            >
              <span className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg ${l.color}`}>
                {l.icon}
              </span>
              <span className="w-16 shrink-0 text-[12.5px]">{l.label}</span>
              <span dir="ltr" className="min-w-0 flex-1 truncate text-right text-[12px] text-muted-foreground">
                {l.value}
              </span>
              <ChevronLeft size={14} className="text-muted-foreground" />
            </a>
          ))}
        </div>
      </div>
    </div>
  );
}
