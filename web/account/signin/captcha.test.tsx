// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { CaptchaFrame, acceptCaptchaMessage, captchaFrameUrl } from "./captcha";

afterEach(cleanup);

const ORIGIN = "http://localhost:7878";

describe("captcha messages", () => {
  const frame = {} as Window;
  it.each([
    [
      "from the frame on the server's origin",
      { origin: ORIGIN, source: frame, data: { source: "zlm-captcha", token: "t" } },
      true,
    ],
    [
      "another origin",
      { origin: "http://evil.test", source: frame, data: { source: "zlm-captcha", token: "t" } },
      false,
    ],
    [
      "127.0.0.1 is another origin than localhost",
      { origin: "http://127.0.0.1:7878", source: frame, data: { source: "zlm-captcha", token: "t" } },
      false,
    ],
    ["another frame", { origin: ORIGIN, source: {} as Window, data: { source: "zlm-captcha", token: "t" } }, false],
    ["without our source mark", { origin: ORIGIN, source: frame, data: { token: "t" } }, false],
    ["not an object", { origin: ORIGIN, source: frame, data: "zlm-captcha" }, false],
  ])("%s", (_n, e, ok) => {
    expect(acceptCaptchaMessage(e as MessageEvent, frame) !== null).toBe(ok);
  });

  it("the frame address carries the site key and the theme", () => {
    expect(captchaFrameUrl()).toBe(`${ORIGIN}/captcha?k=&theme=dark`);
  });
});

describe("CaptchaFrame", () => {
  const post = (source: unknown, data: unknown, origin = ORIGIN) =>
    act(() => {
      window.dispatchEvent(new MessageEvent("message", { origin, source: source as Window, data }));
    });

  it("is sandboxed, answers tokens and errors from its own window, and starts over on a new key", () => {
    const onToken = vi.fn();
    const { rerender } = render(<CaptchaFrame onToken={onToken} resetKey={0} />);
    const frame = screen.getByTitle("التحقق") as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin");
    expect(onToken.mock.calls).toEqual([[null]]);
    const win = frame.contentWindow;
    post(win, { source: "zlm-captcha", token: "tok" });
    post(win, { source: "zlm-captcha", token: "forged" }, "http://evil.test");
    post(window, { source: "zlm-captcha", token: "from-elsewhere" });
    post(win, { source: "zlm-captcha", token: null });
    expect(onToken.mock.calls).toEqual([[null], ["tok"], [null]]);
    expect(screen.queryByTestId("captcha-failed")).toBeNull();
    post(win, { source: "zlm-captcha", error: "load" });
    expect(onToken.mock.calls.at(-1)).toEqual([""]);
    screen.getByText("تعذّر تحميل التحقق — يمكنك المتابعة، وقد يُطلب منك إعادة المحاولة");

    rerender(<CaptchaFrame onToken={onToken} resetKey={1} />);
    const fresh = screen.getByTitle("التحقق") as HTMLIFrameElement;
    expect(fresh).not.toBe(frame);
    expect(onToken.mock.calls.at(-1)).toEqual([null]);
    expect(screen.queryByTestId("captcha-failed")).toBeNull();
  });
});
