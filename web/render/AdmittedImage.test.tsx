// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { cleanup, render, waitFor } from "@testing-library/react";
import { AdmittedImage } from "./AdmittedImage";
import { pictureVerdict } from "../content/pictureCost";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it.each([
  [
    "a photo by web address",
    "https://example.org/a.jpg",
    new Uint8Array([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0, 16, 0, 16, 3]),
    true,
  ],
  [
    "a library file whose bytes cannot be told",
    "http://127.0.0.1:1/t/file/m/a.png",
    new Uint8Array([1, 2, 3, 4]),
    false,
  ],
])("%s gets its address only once read", async (_, url, bytes, drawn) => {
  vi.stubGlobal("fetch", async () => new Response(bytes));
  const { container } = render(<AdmittedImage src={url} data-testid="p" />);
  const img = container.querySelector("img")!;
  expect(img.hasAttribute("src")).toBe(false);
  expect(await pictureVerdict(url)).toBe(drawn);
  if (drawn) await waitFor(() => expect(img.getAttribute("src")).toBe(url));
  else expect(img.hasAttribute("src")).toBe(false);
});
