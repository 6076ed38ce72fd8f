// The scoped file facility from the console: text and bytes under the application data folder,
// folder operations, and refusals outside the scope and inside the web view's own data.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BRIDGE_CALL, startProgram, teardown } from "./lib/harness.mjs";

let xvfb, driver, dataRoot, s, dataDir;

const call = async (cmd, args = {}) => {
  const r = await s.execAsync(BRIDGE_CALL, [cmd, args]);
  return { status: r.status, body: r.body, value: r.status === 200 && r.body ? JSON.parse(r.body) : undefined };
};
const fs = async (cmd, args) => {
  const r = await call(`plugin:fs|${cmd}`, args);
  assert.equal(r.status, 200, `${cmd}: ${r.body}`);
  return r.value;
};
const refused = async (cmd, args) => {
  const r = await call(`plugin:fs|${cmd}`, args);
  assert.notEqual(r.status, 200, `${cmd} ${JSON.stringify(args)} was allowed`);
  assert.match(r.body, /\S/, "a refusal carries an error text");
  return r.body;
};
const appData = (path, extra = {}) => ({ path, baseDir: "appData", ...extra });

// Bytes through the binary call path (raw body, arguments in a header), and back as bytes.
const BINARY = `
  const [cmd, args, bytes, done] = arguments;
  fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': cmd,
      'X-Zlm-Args': encodeURIComponent(JSON.stringify(args)), 'Content-Type': 'application/octet-stream' },
      body: new Uint8Array(bytes) })
    .then(async (r) => done({ status: r.status, body: await r.text() }))
    .catch((e) => done({ status: -1, body: String(e) }));
`;
const READ_BYTES = `
  const [args, done] = arguments;
  fetch('/__zlm/ipc', { method: 'POST', headers: { 'X-Zlm-Bridge': '1', 'X-Zlm-Cmd': 'plugin:fs|read_file', 'Content-Type': 'application/json' },
      body: JSON.stringify(args) })
    .then(async (r) => done({ status: r.status, type: r.headers.get('content-type'), bytes: r.ok ? [...new Uint8Array(await r.arrayBuffer())] : await r.text() }))
    .catch((e) => done({ status: -1, bytes: String(e) }));
`;

before(async () => {
  ({ xvfb, driver, dataRoot, s } = await startProgram());
  dataDir = join(dataRoot, "data/com.zelmora.app");
});

after(() => teardown({ s, driver, xvfb, dataRoot }));

describe("files under the application data folder", () => {
  test("text is written, read back, and lands on disk where expected", async () => {
    const contents = JSON.stringify({ songs: ["Ἀμήν", "آمين"], n: 3 }, null, 2);
    assert.equal(await fs("exists", appData("zelmora/e2e.json")), false);
    // Writes don't make folders; the page makes its folder first.
    assert.match(await refused("write_text_file", appData("zelmora/e2e.json", { contents })), /e2e\.json/);
    await fs("mkdir", appData("zelmora", { recursive: true }));
    assert.equal(await fs("write_text_file", appData("zelmora/e2e.json", { contents })), null);
    assert.equal(await fs("exists", appData("zelmora/e2e.json")), true);
    assert.equal(await fs("read_text_file", appData("zelmora/e2e.json")), contents);
    const onDisk = join(dataDir, "zelmora/e2e.json");
    assert.equal(readFileSync(onDisk, "utf8"), contents);
    await fs("write_text_file", appData("zelmora/e2e.json", { contents: "\n+1", append: true }));
    assert.equal(readFileSync(onDisk, "utf8"), contents + "\n+1");
    // Absolute paths inside the folder are the same file.
    assert.equal(await fs("read_text_file", { path: onDisk }), contents + "\n+1");
    const missing = await refused("read_text_file", appData("zelmora/none.json"));
    assert.match(missing, /none\.json/);
  });

  test("rename replaces its target; mkdir, read_dir and remove work on folders", async () => {
    await fs("write_text_file", appData("zelmora/a.json", { contents: "A" }));
    await fs("write_text_file", appData("zelmora/b.json", { contents: "B" }));
    await fs("rename", {
      oldPath: "zelmora/a.json",
      newPath: "zelmora/b.json",
      baseDir: "appData",
      newBaseDir: "appData",
    });
    assert.equal(await fs("exists", appData("zelmora/a.json")), false);
    assert.equal(await fs("read_text_file", appData("zelmora/b.json")), "A");

    await refused("mkdir", appData("zelmora/deep/er/still"));
    await fs("mkdir", appData("zelmora/deep/er/still", { recursive: true }));
    assert.ok(existsSync(join(dataDir, "zelmora/deep/er/still")));
    await fs("write_text_file", appData("zelmora/deep/x.txt", { contents: "x" }));
    const entries = await fs("read_dir", appData("zelmora/deep"));
    const byName = Object.fromEntries(entries.map((e) => [e.name, e]));
    assert.deepEqual(Object.keys(byName).sort(), ["er", "x.txt"]);
    assert.equal(byName.er.isDirectory, true);
    assert.equal(byName.er.isFile, false);
    assert.equal(byName["x.txt"].isFile, true);

    await refused("remove", appData("zelmora/deep"));
    assert.ok(existsSync(join(dataDir, "zelmora/deep/x.txt")), "a non-recursive remove leaves a full folder alone");
    await fs("remove", appData("zelmora/deep", { recursive: true }));
    assert.equal(existsSync(join(dataDir, "zelmora/deep")), false);
    await fs("remove", appData("zelmora/b.json"));
    assert.equal(await fs("exists", appData("zelmora/b.json")), false);
  });

  test("bytes round-trip unchanged through the binary call", async () => {
    const bytes = [...Array(256).keys(), 0, 0, 255, 13, 10, 0x7b];
    const w = await s.execAsync(BINARY, ["plugin:fs|write_file", appData("zelmora/blob.bin"), bytes]);
    assert.equal(w.status, 200, w.body);
    assert.deepEqual([...readFileSync(join(dataDir, "zelmora/blob.bin"))], bytes);
    const r = await s.execAsync(READ_BYTES, [appData("zelmora/blob.bin")]);
    assert.equal(r.status, 200, String(r.bytes));
    assert.match(r.type, /^application\/octet-stream/);
    assert.deepEqual(r.bytes, bytes);
    // Empty bodies are files too.
    const e = await s.execAsync(BINARY, ["plugin:fs|write_file", appData("zelmora/empty.bin"), []]);
    assert.equal(e.status, 200, e.body);
    assert.equal(readFileSync(join(dataDir, "zelmora/empty.bin")).length, 0);
  });
});

describe("files outside the scope", () => {
  test("paths outside the application folders are refused, including by climbing out", async () => {
    await refused("read_text_file", { path: "/etc/hostname" });
    await refused("exists", { path: "/etc/hostname" });
    await refused("read_text_file", appData("../../../../../../etc/hostname"));
    await refused("read_text_file", appData("zelmora/../../../etc/hostname"));
    const outside = join(dataRoot, "outside.txt");
    await refused("write_text_file", { path: outside, contents: "no" });
    assert.equal(existsSync(outside), false);
    const w = await s.execAsync(BINARY, ["plugin:fs|write_file", { path: outside }, [1, 2, 3]]);
    assert.notEqual(w.status, 200);
    assert.equal(existsSync(outside), false);
  });

  test("the web view's own data folder is refused though it lies inside the data folder", async () => {
    const inside = join(dataDir, "EBWebView/e2e-secret.txt");
    writeFileSync(inside, "cookie");
    await refused("read_text_file", { path: inside });
    await refused("read_text_file", appData("EBWebView/e2e-secret.txt"));
    await refused("read_dir", appData("EBWebView/."));
    await refused("write_text_file", appData("EBWebView/planted.txt", { contents: "x" }));
    await refused("remove", appData("EBWebView/e2e-secret.txt"));
    await refused("rename", { oldPath: "zelmora/e2e.json", newPath: "EBWebView/e2e.json", baseDir: "appData" });
    await refused("remove", { path: dataDir, recursive: true });
    await refused("rename", { oldPath: dataDir, newPath: join(dataRoot, "cache/com.zelmora.app/moved") });
    assert.equal(existsSync(join(dataDir, "EBWebView/planted.txt")), false);
    assert.equal(readFileSync(inside, "utf8"), "cookie");
    assert.ok(existsSync(join(dataDir, "zelmora/e2e.json")));
  });
});
