// @vitest-environment jsdom
// The account dialogs' states, with the backend wrappers replaced.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";

const cloud = vi.hoisted(() => ({
  fetchMyProfile: vi.fn(),
  saveMyDetails: vi.fn(),
  requestAccountDeletion: vi.fn(),
  signOut: vi.fn(async () => {}),
  signInWithEmail: vi.fn(),
  signUpWithEmail: vi.fn(),
  sendPasswordReset: vi.fn(),
  online: { value: true },
}));
vi.mock("../services/cloud/profile", async (orig) => ({
  ...(await orig<typeof import("../services/cloud/profile")>()),
  fetchMyProfile: cloud.fetchMyProfile,
  saveMyDetails: cloud.saveMyDetails,
}));
vi.mock("../services/cloud/account", () => ({
  requestAccountDeletion: cloud.requestAccountDeletion,
  sendPasswordReset: cloud.sendPasswordReset,
}));
vi.mock("../services/cloud/auth", () => ({
  signOut: cloud.signOut,
  signInWithEmail: cloud.signInWithEmail,
  signUpWithEmail: cloud.signUpWithEmail,
}));
vi.mock("../notice/online", async (orig) => {
  const real = await orig<typeof import("../notice/online")>();
  return {
    ...real,
    isOnline: () => cloud.online.value,
    useOnlineStatus: () => cloud.online.value,
    requireOnline: (label: string) => {
      if (cloud.online.value) return true;
      real.requireOnline(label);
      return false;
    },
  };
});

import { useAppStore } from "../content/store";
import { freshStore } from "../content/store/store.fixture";
import { AccountButton, DeleteAccountDialog, ProfileDetailsGate, gateVisible } from "./AccountMenu";
import { LoginDialog, SignInRequiredPrompt } from "./signin/LoginDialog";
import { RegisterDialog } from "./signin/RegisterDialog";
import { PasswordResetDialog } from "./signin/PasswordResetDialog";
import { openForgotPassword } from "./signin/events";

const ORIGIN = "http://localhost:7878";
const flush = () => act(async () => {});
/** Solves the captcha of the frame on screen as the served page would. */
function solveCaptcha(token = "tok") {
  const frame = screen.getByTitle("التحقق") as HTMLIFrameElement;
  act(() => {
    window.dispatchEvent(
      new MessageEvent("message", {
        origin: ORIGIN,
        source: frame.contentWindow,
        data: { source: "zlm-captcha", token },
      }),
    );
  });
}
const type = (el: Element, value: string) => fireEvent.change(el, { target: { value } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

beforeEach(() => {
  freshStore();
  cloud.online.value = true;
  for (const f of [
    cloud.fetchMyProfile,
    cloud.saveMyDetails,
    cloud.requestAccountDeletion,
    cloud.signInWithEmail,
    cloud.signUpWithEmail,
    cloud.sendPasswordReset,
  ])
    f.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("profile gate", () => {
  it.each([
    [{ active: true, online: true, isLive: false, incomplete: true }, true],
    [{ active: true, online: false, isLive: false, incomplete: true }, false],
    [{ active: true, online: true, isLive: true, incomplete: true }, false],
    [{ active: false, online: true, isLive: false, incomplete: true }, false],
    [{ active: true, online: true, isLive: false, incomplete: null }, false],
    [{ active: true, online: true, isLive: false, incomplete: false }, false],
  ])("%j → shown %s", (s, want) => expect(gateVisible(s)).toBe(want));

  it("asks when active and online, hides while live without asking again, saves and goes", async () => {
    cloud.fetchMyProfile.mockResolvedValue({ complete: false, details: null });
    cloud.saveMyDetails.mockResolvedValue({ ok: true });
    render(<ProfileDetailsGate />);
    expect(cloud.fetchMyProfile).not.toHaveBeenCalled();
    act(() => useAppStore.getState().setAuth(true, "Mina"));
    await flush();
    expect(cloud.fetchMyProfile).toHaveBeenCalledTimes(1);
    screen.getByText("أكمل بيانات حسابك");
    type(document.getElementById("details-city")!, "Cairo");
    act(() => useAppStore.setState({ isLive: true }));
    expect(screen.queryByTestId("details-gate")).toBeNull();
    act(() => useAppStore.setState({ isLive: false }));
    expect((document.getElementById("details-city") as HTMLInputElement).value).toBe("Cairo");
    expect(cloud.fetchMyProfile).toHaveBeenCalledTimes(1);
    // a one-letter church keeps "حفظ" disabled
    fireEvent.click(screen.getByRole("button", { name: "الدولة" }));
    fireEvent.keyDown(screen.getByLabelText("بحث عن دولة"), { key: "Enter" });
    type(document.getElementById("details-church")!, "x");
    expect(button("حفظ").disabled).toBe(true);
    type(document.getElementById("details-church")!, "St Mark");
    expect(button("حفظ").disabled).toBe(false);
    fireEvent.click(button("حفظ"));
    await flush();
    expect(cloud.saveMyDetails).toHaveBeenCalledWith({ countryCode: "ET", city: "Cairo", church: "St Mark" });
    expect(screen.queryByTestId("details-gate")).toBeNull();
  });

  it("never shows offline, asks again when the connection returns, and keeps a failed save open", async () => {
    cloud.online.value = false;
    cloud.fetchMyProfile.mockResolvedValue({
      complete: false,
      details: { countryCode: "EG", city: "Cairo", church: "x" },
    });
    cloud.saveMyDetails.mockResolvedValue({ error: "انتهت الجلسة — سجّل الدخول مرة أخرى" });
    act(() => useAppStore.getState().setAuth(true, "Mina"));
    const { rerender } = render(<ProfileDetailsGate />);
    await flush();
    expect(cloud.fetchMyProfile).not.toHaveBeenCalled();
    expect(screen.queryByTestId("details-gate")).toBeNull();
    cloud.online.value = true;
    rerender(<ProfileDetailsGate key="same" />);
    await flush();
    expect(cloud.fetchMyProfile).toHaveBeenCalledTimes(1);
    expect((document.getElementById("details-city") as HTMLInputElement).value).toBe("Cairo");
    type(document.getElementById("details-church")!, "St Mark");
    fireEvent.click(button("حفظ"));
    await flush();
    screen.getByText("انتهت الجلسة — سجّل الدخول مرة أخرى");
    type(document.getElementById("details-church")!, "St Marks");
    expect(screen.queryByText("انتهت الجلسة — سجّل الدخول مرة أخرى")).toBeNull();
    fireEvent.click(screen.getByText("تسجيل الخروج"));
    await flush();
    expect(cloud.signOut).toHaveBeenCalled();
    expect(useAppStore.getState().isSignedIn).toBe(false);
    expect(screen.queryByTestId("details-gate")).toBeNull();
  });
});

describe("account deletion", () => {
  it("the tick gates the red button; no closing while sending; done view", async () => {
    let finish: (r: unknown) => void = () => {};
    cloud.requestAccountDeletion.mockImplementation(() => new Promise((r) => (finish = r)));
    const onClose = vi.fn();
    const onDeleted = vi.fn();
    render(<DeleteAccountDialog onClose={onClose} onDeleted={onDeleted} />);
    expect(screen.getAllByRole("listitem")).toHaveLength(4);
    const send = button("اطلب حذف حسابي");
    expect(send.disabled).toBe(true);
    fireEvent.click(send);
    expect(cloud.requestAccountDeletion).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(button("اطلب حذف حسابي"));
    fireEvent.click(button("جارٍ الإرسال…"));
    expect(cloud.requestAccountDeletion).toHaveBeenCalledTimes(1);
    expect((screen.getByRole("checkbox") as HTMLInputElement).disabled).toBe(true);
    fireEvent.mouseDown(screen.getByTestId("delete-scrim"));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => finish({ ok: true }));
    expect(onDeleted).toHaveBeenCalledTimes(1);
    screen.getByText("تم طلب حذف الحساب");
    screen.getByText("سيُحذف حسابك بعد 14 يوماً — سجّل الدخول قبلها لإلغاء الحذف.");
    fireEvent.click(button("حسناً"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a refusal stays under the tick box and the account stays signed in; offline nothing is sent", async () => {
    cloud.requestAccountDeletion.mockResolvedValue({ error: "حسابات فريق العمل تُحذف من لوحة التحكم" });
    const onDeleted = vi.fn();
    render(<DeleteAccountDialog onClose={() => {}} onDeleted={onDeleted} />);
    fireEvent.click(screen.getByRole("checkbox"));
    cloud.online.value = false;
    fireEvent.click(button("اطلب حذف حسابي"));
    expect(cloud.requestAccountDeletion).not.toHaveBeenCalled();
    cloud.online.value = true;
    fireEvent.click(button("اطلب حذف حسابي"));
    await flush();
    screen.getByText("حسابات فريق العمل تُحذف من لوحة التحكم");
    expect(onDeleted).not.toHaveBeenCalled();
  });
});

describe("sign-in dialog", () => {
  it("sends only when idle with a solved captcha; an error holds both buttons until an edit", async () => {
    cloud.signInWithEmail.mockResolvedValue({ error: "بريد أو كلمة مرور خاطئة" });
    render(<LoginDialog onClose={() => {}} />);
    type(screen.getByPlaceholderText("name@example.com"), "a@b.co");
    type(screen.getByLabelText("كلمة المرور"), "pw");
    expect(button("دخول").disabled).toBe(true);
    solveCaptcha("t1");
    fireEvent.click(button("دخول"));
    await flush();
    expect(cloud.signInWithEmail).toHaveBeenCalledWith("a@b.co", "pw", "t1");
    screen.getByText("بريد أو كلمة مرور خاطئة");
    // the captcha was renewed: a new frame, pending again
    expect(button("دخول").disabled).toBe(true);
    solveCaptcha("t2");
    fireEvent.click(button("دخول"));
    fireEvent.click(button("تسجيل الدخول بـ Google"));
    expect(cloud.signInWithEmail).toHaveBeenCalledTimes(1);
    type(screen.getByLabelText("كلمة المرور"), "pw2");
    expect(screen.queryByText("بريد أو كلمة مرور خاطئة")).toBeNull();
    cloud.signInWithEmail.mockResolvedValue({ user: { displayName: "Mina", email: "a@b.co" } });
    vi.useFakeTimers();
    const onSignIn = vi.fn();
    cleanup();
    const onClose = vi.fn();
    render(<LoginDialog onClose={onClose} onSignIn={onSignIn} />);
    type(screen.getByPlaceholderText("name@example.com"), "a@b.co");
    type(screen.getByLabelText("كلمة المرور"), "pw");
    solveCaptcha();
    fireEvent.keyDown(screen.getByLabelText("كلمة المرور"), { key: "Enter" });
    await act(async () => {});
    screen.getByText("تم تسجيل الدخول");
    expect(useAppStore.getState()).toMatchObject({ isSignedIn: true, userName: "Mina" });
    await act(async () => vi.advanceTimersByTime(1999));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(onSignIn).toHaveBeenCalledWith("Mina");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a captcha that cannot load lets the form go without a token; the forgot link carries the trimmed e-mail", async () => {
    cloud.signInWithEmail.mockResolvedValue({ error: "x" });
    const onClose = vi.fn();
    const opened: unknown[] = [];
    const on = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener("open-forgot-password", on);
    render(<LoginDialog onClose={onClose} />);
    type(screen.getByPlaceholderText("name@example.com"), "  a@b.co  ");
    type(screen.getByLabelText("كلمة المرور"), "pw");
    const frame = screen.getByTitle("التحقق") as HTMLIFrameElement;
    act(() => {
      window.dispatchEvent(
        new MessageEvent("message", {
          origin: ORIGIN,
          source: frame.contentWindow,
          data: { source: "zlm-captcha", error: "load" },
        }),
      );
    });
    screen.getByTestId("captcha-failed");
    expect(button("دخول").disabled).toBe(false);
    fireEvent.click(button("دخول"));
    await flush();
    expect(cloud.signInWithEmail).toHaveBeenCalledTimes(1);
    expect(cloud.signInWithEmail.mock.calls[0].slice(1)).toEqual(["pw", ""]);
    fireEvent.click(screen.getByText("نسيت كلمة المرور؟"));
    window.removeEventListener("open-forgot-password", on);
    expect(onClose).toHaveBeenCalled();
    expect(opened).toEqual(["a@b.co"]);
  });

  it("offline, Google is refused and the form stays usable: the e-mail sign-in still goes", async () => {
    cloud.signInWithEmail.mockResolvedValue({ error: "x" });
    render(<LoginDialog onClose={() => {}} />);
    type(screen.getByPlaceholderText("name@example.com"), "a@b.co");
    type(screen.getByLabelText("كلمة المرور"), "pw");
    solveCaptcha();
    cloud.online.value = false;
    fireEvent.click(button("تسجيل الدخول بـ Google"));
    await flush();
    expect(button("تسجيل الدخول بـ Google").disabled).toBe(false);
    cloud.online.value = true;
    fireEvent.click(button("دخول"));
    await flush();
    expect(cloud.signInWithEmail).toHaveBeenCalledWith("a@b.co", "pw", "tok");
  });

  it.each([
    ["download", "سجّل دخولك لتحميل الموسيقى التصويرية والاستماع إليها بدون إنترنت."],
    ["create", "سجّل دخولك لإضافة ترانيمك الخاصة وحفظها في حسابك."],
    ["play", "سجّل دخولك للاستماع إلى الموسيقى التصويرية المصاحبة للترانيم."],
    ["anything", "سجّل دخولك للاستماع إلى الموسيقى التصويرية المصاحبة للترانيم."],
  ])("the prompt for %s", (action, text) => {
    render(<SignInRequiredPrompt action={action} onClose={() => {}} onSignIn={() => {}} />);
    screen.getByText(text);
  });
});

describe("registration", () => {
  async function toStep2(password = "abc12345") {
    type(screen.getByPlaceholderText("اسمك هنا"), " Mariam ");
    type(screen.getByPlaceholderText("name@example.com"), " m@b.co ");
    type(screen.getByLabelText("كلمة المرور"), password);
    type(screen.getByLabelText("تأكيد كلمة المرور"), "different1");
    screen.getByText("كلمات المرور غير متطابقة");
    expect(button("التالي").disabled).toBe(true);
    type(screen.getByLabelText("تأكيد كلمة المرور"), password);
    screen.getByText("كلمات المرور متطابقة");
    fireEvent.click(button("التالي"));
  }

  it("a registration without a session tells to confirm the e-mail and signs nobody in", async () => {
    cloud.signUpWithEmail.mockResolvedValue({
      user: { displayName: "Mariam", email: "m@b.co" },
      needsConfirmation: true,
    });
    render(<RegisterDialog onClose={() => {}} />);
    await toStep2();
    screen.getByLabelText("الخطوة 2 من 2");
    fireEvent.click(screen.getByRole("button", { name: "الدولة" }));
    type(screen.getByLabelText("بحث عن دولة"), "مصر");
    fireEvent.keyDown(screen.getByLabelText("بحث عن دولة"), { key: "Enter" });
    type(document.getElementById("details-city")!, "Cairo");
    type(document.getElementById("details-church")!, "x");
    solveCaptcha();
    expect(button("إنشاء الحساب").disabled).toBe(true);
    type(document.getElementById("details-church")!, "St Mark");
    fireEvent.click(button("إنشاء الحساب"));
    await flush();
    expect(cloud.signUpWithEmail).toHaveBeenCalledWith("Mariam", "m@b.co", "abc12345", "tok", {
      countryCode: "EG",
      city: "Cairo",
      church: "St Mark",
    });
    const line = screen.getByText("تم إنشاء الحساب — تحقق من بريدك الإلكتروني لتأكيده");
    expect(line.getAttribute("role")).toBe("alert");
    expect(useAppStore.getState().isSignedIn).toBe(false);
  });

  it("a 73-unit password keeps the next step closed and shows the length rule", () => {
    render(<RegisterDialog onClose={() => {}} />);
    type(screen.getByLabelText("كلمة المرور"), "a1".repeat(36) + "b");
    expect(screen.getByText(/72 حرفاً كحد أقصى/).getAttribute("data-ok")).toBe("false");
    type(screen.getByLabelText("كلمة المرور"), "a1".repeat(36));
    expect(screen.queryByText(/72 حرفاً كحد أقصى/)).toBeNull();
  });
});

describe("password reset", () => {
  it("opens on its event, tests the trimmed address, counts down, shows the captcha only at 0", async () => {
    vi.useFakeTimers();
    cloud.sendPasswordReset.mockResolvedValue({ ok: true });
    render(<PasswordResetDialog />);
    expect(screen.queryByTestId("reset-dialog")).toBeNull();
    act(() => openForgotPassword("a@b"));
    solveCaptcha();
    fireEvent.click(button("إرسال رابط الاستعادة"));
    screen.getByText("اكتب بريدك الإلكتروني");
    expect(cloud.sendPasswordReset).not.toHaveBeenCalled();
    type(screen.getByLabelText("البريد الإلكتروني"), "a@b.co ");
    fireEvent.keyDown(screen.getByLabelText("البريد الإلكتروني"), { key: "Enter" });
    await act(async () => {});
    expect(cloud.sendPasswordReset).toHaveBeenCalledWith("a@b.co", "tok");
    screen.getByText("إعادة الإرسال بعد 60 ثانية");
    expect(screen.queryByTitle("التحقق")).toBeNull();
    for (let i = 0; i < 59; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(button("إعادة الإرسال بعد 1 ثانية").disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(1000));
    screen.getByTitle("التحقق");
    expect(button("إعادة إرسال الرابط").disabled).toBe(true);
    solveCaptcha("tok2");
    fireEvent.click(button("إعادة إرسال الرابط"));
    await act(async () => {});
    expect(cloud.sendPasswordReset).toHaveBeenCalledTimes(2);
  });

  it("cannot be closed while sending", async () => {
    let finish: (r: unknown) => void = () => {};
    cloud.sendPasswordReset.mockImplementation(() => new Promise((r) => (finish = r)));
    render(<PasswordResetDialog />);
    act(() => openForgotPassword("a@b.co"));
    solveCaptcha();
    fireEvent.click(button("إرسال رابط الاستعادة"));
    fireEvent.click(screen.getByTestId("auth-scrim"));
    fireEvent.click(button("إغلاق"));
    screen.getByTestId("reset-dialog");
    await act(async () => finish({ error: "انتظر قليلاً" }));
    screen.getByText("انتظر قليلاً");
    fireEvent.click(button("إغلاق"));
    expect(screen.queryByTestId("reset-dialog")).toBeNull();
  });
});

describe("account button", () => {
  it("opens the sign-in dialog signed out; signed in it shows the avatar, the menu, and signs out", async () => {
    render(<AccountButton />);
    fireEvent.click(screen.getByTestId("account-button"));
    screen.getByTestId("login-dialog");
    fireEvent.click(screen.getByText("سجّل الآن"));
    screen.getByTestId("register-dialog");
    fireEvent.click(button("إغلاق"));
    expect(screen.queryByTestId("register-dialog")).toBeNull();
    act(() => useAppStore.getState().setAuth(true, "Mina"));
    expect(screen.getByTestId("user-avatar").textContent).toBe("M");
    fireEvent.click(screen.getByTestId("account-button"));
    const items = screen.getAllByRole("menuitem").map((b) => b.textContent?.trim());
    expect(items).toEqual(["تسجيل الخروج", "حذف الحساب"]);
    fireEvent.click(screen.getByText("تسجيل الخروج"));
    await flush();
    expect(cloud.signOut).toHaveBeenCalled();
    expect(useAppStore.getState().isSignedIn).toBe(false);
    expect(screen.queryByTestId("account-menu")).toBeNull();
  });
});
