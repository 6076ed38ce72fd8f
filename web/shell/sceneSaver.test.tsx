// @vitest-environment jsdom
// The console's services include the account's scene saver: the save dialog reaches the backend.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const cloud = vi.hoisted(() => ({ insertSceneSetup: vi.fn(async (_name: string, _data: unknown) => true) }));
vi.mock("../services/online", async (orig) => ({
  ...(await orig<typeof import("../services/online")>()),
  insertSceneSetup: cloud.insertSceneSetup,
}));

import { freshStore } from "../content/store/store.fixture";
import { SaveSceneDialog } from "../output/live/SaveSceneDialog";
import { SongOpenCounter } from "../services/songOpens";
import { registerConsoleServices } from "./boot";

afterEach(cleanup);

describe("the account's scene saver", () => {
  it("is registered with the console's services and saves the dialog's name and setup", async () => {
    freshStore().setState({ theme: "light", slideChunkSize: 3 });
    registerConsoleServices(new SongOpenCounter());
    render(<SaveSceneDialog onClose={() => {}} />);
    fireEvent.change(screen.getByPlaceholderText("مثال: إعداد الأحد الصباحي"), { target: { value: " الأحد " } });
    await act(async () => {
      fireEvent.submit(screen.getByPlaceholderText("مثال: إعداد الأحد الصباحي").closest("form")!);
    });
    expect(cloud.insertSceneSetup).toHaveBeenCalledTimes(1);
    const [name, data] = cloud.insertSceneSetup.mock.calls[0] as [string, { settings: Record<string, unknown> }];
    expect(name).toBe("الأحد");
    expect(data.settings).toMatchObject({ theme: "light", slideChunkSize: 3 });
    expect(screen.getByText("تم حفظ الإعداد في حسابك")).toBeTruthy();
  });
});
