import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { memoRender } from "../../../media/slideCache";
import type { MediaFile } from "../../model";
import { useAppStore } from "../index";
import { freshStore } from "../store.fixture";

const st = () => useAppStore.getState();

beforeEach(() => {
  freshStore();
});
afterEach(() => vi.unstubAllGlobals());

describe("media library", () => {
  const file: MediaFile = {
    id: "file-1",
    name: "a.pdf",
    type: "pdf",
    url: "file:///a.pdf",
    pages: [],
    folderId: "folder-1",
  };

  it("removing a file drops its pages, selection and cached renders", async () => {
    st().addMediaFile(file);
    st().setSlideImages("file-1", ["x.png"]);
    st().selectMediaFile("file-1");
    let renders = 0;
    const render = async () => [`page-${++renders}`];
    await memoRender("file:///a.pdf:pptx", render);
    st().removeMediaFile("file-1");
    expect([st().mediaFiles, st().slideImages, st().selectedMediaFileId]).toEqual([[], {}, null]);
    expect(await memoRender("file:///a.pdf:pptx", render)).toEqual(["page-2"]);
    expect(st().contentHistory[0]).toEqual({
      id: "file-1",
      type: "media",
      label: "a.pdf",
      fileId: "file-1",
      fileType: "pdf",
    });
  });

  it("removing a folder moves its files to the top level", () => {
    st().addMediaFile(file);
    useAppStore.setState({ mediaFolders: [{ id: "folder-1", name: "f", isOpen: true }] });
    st().removeMediaFolder("folder-1");
    expect(st().mediaFiles[0]).not.toHaveProperty("folderId");
  });
});
