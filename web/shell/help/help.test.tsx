// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const report = vi.hoisted(() => ({ open: vi.fn() }));
vi.mock("../problemReport", () => ({ openProblemReport: report.open }));
vi.mock("../appInfo", () => ({
  MAKER_NAME: "فريق زلمورا",
  MAKER_CONTACT_NUMBER_LOCAL: "0100 000 0000",
  MAKER_FACEBOOK_PAGE: "zelmora.team",
  MAKER_INSTAGRAM_ACCOUNT: "zelmora",
  makerWhatsAppUrl: () => "https://wa.me/201000000000",
}));
vi.mock("../../host/app", async (orig) => {
  const real = await orig<typeof import("../../host/app")>();
  return {
    ...real,
    serviceSettings: () => ({ ...real.serviceSettings(), websiteUrl: "https://www.zelmora.example/" }),
  };
});

import { ACCOUNT_LIMIT_EVENT } from "../../services/cloud/tables";
import { AccountLimitDialog } from "./AccountLimitDialog";
import { HelpPage } from "./HelpPage";

beforeEach(() => report.open.mockReset());
afterEach(cleanup);

describe("HelpPage", () => {
  it("the report card opens the problem report only; the other links open a new window without opener or referrer", () => {
    render(<HelpPage />);
    const cards = screen.getAllByTestId("help-card");
    expect(cards.map((c) => c.textContent)).toEqual(["تبرّع لدعمنا", "أبلغ عن مشكلة", "تواصل معنا"]);
    const reportCard = cards[1];
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    reportCard.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(report.open).toHaveBeenCalledTimes(1);
    for (const a of [cards[0], cards[2], ...screen.getAllByTestId("help-contact")]) {
      expect([a.getAttribute("target"), a.getAttribute("rel"), a.getAttribute("referrerpolicy")]).toEqual([
        "_blank",
        "noopener noreferrer",
        "no-referrer",
      ]);
    }
    expect(cards[2].getAttribute("href")).toBe("https://wa.me/201000000000");
  });

  it("lists the contact channels with their shown values and the sentence with the maker's name", () => {
    render(<HelpPage />);
    const rows = screen.getAllByTestId("help-contact").map((r) => [r.textContent, r.getAttribute("href")]);
    expect(rows).toEqual([
      ["الموقعzelmora.example", "https://www.zelmora.example/"],
      ["واتساب0100 000 0000", "https://wa.me/201000000000"],
      ["فيسبوك@zelmora.team", "https://www.facebook.com/zelmora.team"],
      ["إنستجرام@zelmora", "https://www.instagram.com/zelmora"],
    ]);
    expect(screen.getByText(/^جميع منتجات فريق زلمورا مجانية تماماً/)).toBeTruthy();
    expect(screen.getByTestId("help-verse").textContent).toBe("مجاناً أخذتم، مجاناً اعطوا");
  });
});

describe("AccountLimitDialog", () => {
  const send = (detail: unknown) =>
    act(() => void window.dispatchEvent(new CustomEvent(ACCOUNT_LIMIT_EVENT, { detail })));

  it("a later notice replaces the shown one; one حسناً closes it", () => {
    render(<AccountLimitDialog />);
    send({ kind: "playlists", max: 20 });
    send({ kind: "scenes", max: 5 });
    const text = screen.getByTestId("account-limit-text");
    expect(text.textContent).toBe(
      "يمكن لكل حساب حفظ 5 إعداد عرض كحد أقصى. لإضافة جديد، احذف بعض العناصر من الإعدادات المحفوظة أولاً.",
    );
    expect([...text.querySelectorAll("b")].map((b) => b.textContent)).toEqual(["5 إعداد عرض", "الإعدادات المحفوظة"]);
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    fireEvent.click(screen.getByText("حسناً"));
    expect(screen.queryByTestId("account-limit")).toBeNull();
  });

  it.each([[{ kind: "songs", max: 3 }], [{ kind: "toString", max: 3 }], [null]])(
    "an unknown notice %j shows nothing",
    (detail) => {
      render(<AccountLimitDialog />);
      send(detail);
      expect(screen.queryByTestId("account-limit")).toBeNull();
    },
  );

  it("a playlists notice names the limit with its many-word; the backdrop closes it", () => {
    render(<AccountLimitDialog />);
    send({ kind: "playlists", max: 20 });
    expect(screen.getByTestId("account-limit-text").querySelector("b")?.textContent).toBe("20 قائمة محفوظة");
    fireEvent.click(screen.getByRole("dialog"));
    expect(screen.queryByTestId("account-limit")).not.toBeNull();
    fireEvent.click(screen.getByTestId("account-limit"));
    expect(screen.queryByTestId("account-limit")).toBeNull();
  });
});
