// What a signed-in operator sees of the account: the avatar, the account menu, the profile gate and
// the account-deletion dialog; and the account button that switches between them.
import { useEffect, useRef, useState } from "react";
import { motion } from "framer-motion";
import { Clock, Layers, List, LogOut, MapPin, Music, RotateCcw, Trash2, User } from "lucide-react";
import { useAppStore } from "../content/store";
import { Dialog, DialogTitle } from "../ui/Dialog";
import { requireOnline, useOnlineStatus } from "../notice/online";
import { signOut } from "../services/cloud/auth";
import { requestAccountDeletion } from "../services/cloud/account";
import {
  EMPTY_DETAILS,
  fetchMyProfile,
  isProfileComplete,
  saveMyDetails,
  type ProfileDetails,
} from "../services/cloud/profile";
import { DetailsPurposeNote, ProfileDetailsFields } from "./countries";
import { LoginDialog, SignInRequiredPrompt } from "./signin/LoginDialog";
import { RegisterDialog } from "./signin/RegisterDialog";
import { AccountCardStripe, ErrorLine, primaryButtonClass } from "./signin/pieces";

export function UserAvatar({ name }: { name: string }) {
  return (
    <span
      data-testid="user-avatar"
      className="flex h-7 w-7 items-center justify-center rounded-full text-[11px] font-bold text-white ring-1 ring-primary/40"
      style={{ background: "linear-gradient(135deg, hsl(var(--primary)), hsl(25 95% 40%))" }}
    >
      {name.charAt(0)}
    </span>
  );
}

export interface AccountMenuProps {
  name: string;
  onSignOut: () => void;
  onDeleteAccount: () => void;
  onClose: () => void;
  onSavedScenes?: () => void;
  onCustomSongs?: () => void;
  onSavedPlaylists?: () => void;
}

export function AccountMenu({
  name,
  onSignOut,
  onDeleteAccount,
  onClose,
  onSavedScenes,
  onCustomSongs,
  onSavedPlaylists,
}: AccountMenuProps) {
  const item = "flex w-full items-center gap-2 rounded-md px-2.5 py-2 text-right text-[12.5px] hover:bg-muted";
  // the dialogs these lead to are placed by their own parts; an item shows once it has somewhere to go
  const links: [string, typeof Layers, (() => void) | undefined][] = [
    ["إعدادات المشاهد المحفوظة", Layers, onSavedScenes],
    ["الترانيم المخصصة", Music, onCustomSongs],
    ["القوائم المحفوظة", List, onSavedPlaylists],
  ];
  return (
    <>
      <div className="fixed inset-0 z-[150]" data-testid="account-menu-layer" onClick={onClose} />
      <motion.div
        role="menu"
        dir="rtl"
        data-testid="account-menu"
        className="absolute right-0 top-full z-[151] mt-2 w-[208px] rounded-xl border border-border bg-popover p-1.5 text-popover-foreground shadow-xl"
        style={{ transformOrigin: "top right" }}
        initial={{ opacity: 0, scale: 0.9, y: -4 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ type: "spring", stiffness: 420, damping: 28 }}
      >
        <div className="flex items-center gap-2 px-2 py-2">
          <UserAvatar name={name} />
          <span className="min-w-0 flex-1 truncate text-[13px] font-bold">{name}</span>
        </div>
        {links.map(([label, Icon, on]) =>
          on ? (
            <button key={label} type="button" role="menuitem" className={item} onClick={on}>
              <Icon size={15} className="text-muted-foreground" /> {label}
            </button>
          ) : null,
        )}
        <div className="my-1 h-px bg-border" />
        <button type="button" role="menuitem" className={`${item} text-red-500`} onClick={onSignOut}>
          <LogOut size={15} /> تسجيل الخروج
        </button>
        <button
          type="button"
          role="menuitem"
          className={`${item} text-[11.5px] text-muted-foreground hover:text-red-500`}
          onClick={onDeleteAccount}
        >
          <Trash2 size={13} /> حذف الحساب
        </button>
      </motion.div>
    </>
  );
}

/** Whether the gate is shown, from what it knows. */
export function gateVisible(s: {
  active: boolean;
  online: boolean;
  isLive: boolean;
  incomplete: boolean | null;
}): boolean {
  return s.active && s.online && !s.isLive && s.incomplete === true;
}

export function ProfileDetailsGate() {
  const isSignedIn = useAppStore((s) => s.isSignedIn);
  const accountActive = useAppStore((s) => s.accountActive);
  const isLive = useAppStore((s) => s.isLive);
  const setAuth = useAppStore((s) => s.setAuth);
  const online = useOnlineStatus();
  const active = isSignedIn || accountActive;
  const [incomplete, setIncomplete] = useState<boolean | null>(null);
  const [details, setDetails] = useState<ProfileDetails>(EMPTY_DETAILS);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    if (!active) {
      setIncomplete(null);
      return;
    }
    if (!online) return;
    let current = true;
    fetchMyProfile().then(
      (r) => {
        if (!current || !r) return;
        setIncomplete(!r.complete);
        if (r.details) setDetails(r.details);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [active, online]);

  if (!gateVisible({ active, online, isLive, incomplete })) return null;

  const save = async () => {
    if (saving || !isProfileComplete(details)) return;
    setSaving(true);
    const r = await saveMyDetails(details);
    setSaving(false);
    if ("error" in r) setError(r.error);
    else setIncomplete(false);
  };

  return (
    <Dialog
      zIndex={205}
      scrim="layer"
      card={{
        "aria-labelledby": "details-gate-title",
        "data-testid": "details-gate",
        className:
          "relative flex w-[380px] max-w-[92vw] flex-col gap-3 overflow-hidden rounded-2xl border border-border bg-card p-6 pt-7 text-card-foreground shadow-2xl",
      }}
    >
      <AccountCardStripe />
      <div className="flex flex-col items-center gap-1.5">
        <span className="flex h-12 w-12 items-center justify-center rounded-full bg-primary/15 text-primary">
          <MapPin size={22} />
        </span>
        <DialogTitle id="details-gate-title" className="text-[16px] font-bold">
          أكمل بيانات حسابك
        </DialogTitle>
        <p className="text-[12px] text-muted-foreground">خطوة واحدة قبل المتابعة</p>
      </div>
      <DetailsPurposeNote />
      <ProfileDetailsFields
        value={details}
        disabled={saving}
        onChange={(d) => {
          setDetails(d);
          setError("");
        }}
      />
      <ErrorLine text={error} />
      <button
        type="button"
        className={primaryButtonClass}
        onClick={save}
        disabled={saving || !isProfileComplete(details)}
      >
        {saving ? "جارٍ الحفظ…" : "حفظ"}
      </button>
      <button
        type="button"
        className="text-center text-[11.5px] text-muted-foreground hover:underline"
        onClick={async () => {
          await signOut();
          setAuth(false, "");
        }}
      >
        تسجيل الخروج
      </button>
    </Dialog>
  );
}

const DELETE_POINTS: [typeof Clock, string][] = [
  [Clock, "يبقى حسابك 14 يوماً بعد الطلب، ثم يُحذف نهائياً مع ترانيمك المخصصة وقوائمك وإعدادات المشاهد المحفوظة فيه."],
  [RotateCcw, "غيّرت رأيك؟ سجّل الدخول خلال الـ 14 يوماً من أي جهاز، ويُلغى الحذف تلقائياً."],
  [LogOut, "سيتم تسجيل خروجك الآن من كل أجهزتك."],
  [Music, "الترانيم والكتاب المقدس والقداسات تبقى في التطبيق بدون حساب."],
];

export function DeleteAccountDialog({ onClose, onDeleted }: { onClose: () => void; onDeleted: () => void }) {
  const [ticked, setTicked] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const [done, setDone] = useState(false);
  const sendingRef = useRef(false);

  const send = async () => {
    if (!ticked || sendingRef.current) return;
    if (!requireOnline("حذف الحساب")) return;
    sendingRef.current = true;
    setSending(true);
    setError("");
    const r = await requestAccountDeletion();
    sendingRef.current = false;
    setSending(false);
    if ("error" in r) setError(r.error);
    else {
      setDone(true);
      onDeleted();
    }
  };

  return (
    <Dialog
      onClose={() => {
        if (!sendingRef.current) onClose();
      }}
      zIndex={230}
      scrim="layer"
      scrimTestId="delete-scrim"
      closeOnScrim="mousedown"
      card={{
        "aria-labelledby": "delete-account-title",
        "data-testid": "delete-account",
        className:
          "relative flex w-[400px] max-w-[92vw] flex-col gap-3 rounded-2xl border border-border bg-card p-6 text-card-foreground shadow-2xl",
      }}
    >
      <div className="flex items-center gap-2">
        <span className="flex h-9 w-9 items-center justify-center rounded-full bg-red-500/15 text-red-500">
          <Trash2 size={18} />
        </span>
        <DialogTitle id="delete-account-title" className="text-[16px] font-bold">
          {done ? "تم طلب حذف الحساب" : "حذف الحساب"}
        </DialogTitle>
      </div>
      {done ? (
        <>
          <p className="text-[13px] leading-relaxed">سيُحذف حسابك بعد 14 يوماً — سجّل الدخول قبلها لإلغاء الحذف.</p>
          <button type="button" className={primaryButtonClass} onClick={onClose}>
            حسناً
          </button>
        </>
      ) : (
        <>
          <ul className="flex flex-col gap-2 text-[12.5px] leading-relaxed">
            {DELETE_POINTS.map(([Icon, text]) => (
              <li key={text} className="flex items-start gap-2">
                <Icon size={15} className="mt-0.5 shrink-0 text-muted-foreground" />
                {text}
              </li>
            ))}
          </ul>
          <label className="flex items-center gap-2 text-[12.5px] font-semibold">
            <input type="checkbox" checked={ticked} disabled={sending} onChange={(e) => setTicked(e.target.checked)} />
            فهمت، أريد حذف حسابي
          </label>
          <ErrorLine text={error} />
          <div className="flex gap-2">
            <button
              type="button"
              onClick={onClose}
              disabled={sending}
              className="flex-1 rounded-lg border border-border bg-secondary px-3 py-2 text-[13px] font-semibold disabled:opacity-50"
            >
              إلغاء
            </button>
            <button
              type="button"
              onClick={send}
              disabled={!ticked || sending}
              className="flex-1 rounded-lg bg-red-600 px-3 py-2 text-[13px] font-bold text-white disabled:opacity-50"
            >
              {sending ? "جارٍ الإرسال…" : "اطلب حذف حسابي"}
            </button>
          </div>
        </>
      )}
    </Dialog>
  );
}

/** The account button and the dialogs and menu it opens. */
export function AccountButton({
  onSavedScenes,
  onCustomSongs,
  onSavedPlaylists,
}: Pick<AccountMenuProps, "onSavedScenes" | "onCustomSongs" | "onSavedPlaylists">) {
  const isSignedIn = useAppStore((s) => s.isSignedIn);
  const userName = useAppStore((s) => s.userName);
  const setAuth = useAppStore((s) => s.setAuth);
  const signInRequest = useAppStore((s) => s.signInRequest);
  const requestSignIn = useAppStore((s) => s.requestSignIn);
  const [dialog, setDialog] = useState<"login" | "register" | "delete" | null>(null);
  const [menu, setMenu] = useState(false);
  const signedIn = (name: string) => setAuth(true, name || "مستخدم");
  const go = (fn?: () => void) =>
    fn
      ? () => {
          setMenu(false);
          fn();
        }
      : undefined;

  return (
    <div className="relative">
      <button
        type="button"
        title={isSignedIn ? userName : "تسجيل الدخول"}
        data-testid="account-button"
        onClick={() => (isSignedIn ? setMenu((m) => !m) : setDialog("login"))}
        className="flex h-9 w-9 items-center justify-center rounded-full border border-border text-muted-foreground hover:bg-muted hover:text-foreground"
      >
        {isSignedIn ? <UserAvatar name={userName} /> : <User size={17} />}
      </button>
      {menu && isSignedIn ? (
        <AccountMenu
          name={userName}
          onClose={() => setMenu(false)}
          onSignOut={async () => {
            await signOut().catch(() => {});
            setAuth(false, "");
            setMenu(false);
          }}
          onDeleteAccount={() => {
            setMenu(false);
            setDialog("delete");
          }}
          onSavedScenes={go(onSavedScenes)}
          onCustomSongs={go(onCustomSongs)}
          onSavedPlaylists={go(onSavedPlaylists)}
        />
      ) : null}
      {dialog === "login" ? (
        <LoginDialog
          onClose={() => setDialog(null)}
          onSignIn={signedIn}
          onSwitchToRegister={() => setDialog("register")}
        />
      ) : null}
      {dialog === "register" ? (
        <RegisterDialog
          onClose={() => setDialog(null)}
          onSignIn={signedIn}
          onSwitchToLogin={() => setDialog("login")}
        />
      ) : null}
      {dialog === "delete" ? (
        <DeleteAccountDialog onClose={() => setDialog(null)} onDeleted={() => setAuth(false, "")} />
      ) : null}
      {signInRequest && !isSignedIn ? (
        <SignInRequiredPrompt
          action={signInRequest}
          onClose={() => requestSignIn(null)}
          onSignIn={() => {
            requestSignIn(null);
            setDialog("login");
          }}
        />
      ) : null}
    </div>
  );
}
