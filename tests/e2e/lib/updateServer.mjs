// The update suites' stand-ins: a copy of the program that an update may replace, and an update
// endpoint on loopback that offers a release signed with a minisign key made here from the format.
import { createHash, generateKeyPairSync, sign } from "node:crypto";
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { BIN, VERSION } from "./harness.mjs";

/**
 * Offers made from the program's own version: `later(n)` n minor versions on, `earlier` below
 * it. A release bump then moves the offers with it.
 */
export { VERSION };
const [MAJOR, MINOR, PATCH] = VERSION.split(/[.-]/).map(Number);
export const later = (n = 1) => `${MAJOR}.${MINOR + n}.0`;
export const earlier =
  PATCH > 0 ? `${MAJOR}.${MINOR}.${PATCH - 1}` : MINOR > 0 ? `${MAJOR}.${MINOR - 1}.0` : `${MAJOR - 1}.0.0`;
/** A version as a regular expression's text. */
export const reVersion = (v) => v.replaceAll(".", "\\.");

/** A copy of the program in a new temporary folder; `marker` is where test releases write. */
export function programCopy(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  const copy = join(folder, "zelmora");
  copyFileSync(BIN, copy);
  chmodSync(copy, 0o755);
  return { folder, copy, marker: join(folder, "ran.txt") };
}

/** A minisign key: its public key file and a signer of a release's bytes for a version. */
export function minisignKey(keyIdHex, publicComment) {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const keyId = Buffer.from(keyIdHex, "hex");
  const rawPublic = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const publicFile = `untrusted comment: ${publicComment}\n${Buffer.concat([Buffer.from("Ed"), keyId, rawPublic]).toString("base64")}\n`;
  const signatureFile = (data, version) => {
    const hash = createHash("blake2b512").update(data).digest();
    const sig = sign(null, hash, privateKey);
    const comment = `timestamp:1765843200\tfile:zelmora\tversion:${version}`;
    const global = sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey);
    return (
      "untrusted comment: signature from minisign secret key\n" +
      Buffer.concat([Buffer.from("ED"), keyId, sig]).toString("base64") +
      `\ntrusted comment: ${comment}\n${global.toString("base64")}\n`
    );
  };
  return { publicFile, signatureFile };
}

/**
 * The update endpoint: "/update.php" answers what `offer()` gives ({version, file (served),
 * signed (what the signature covers)}, or null for no update: 204, or "stall": no answer ever) with
 * the release at "/release".
 * `fields` join the answer; every request is kept in `seen`. Writes services.json into `folder`
 * naming it and the key. Resolves with {base, services, seen, close}.
 */
export async function startUpdateServer(folder, key, offer, { notes, fields = {} } = {}) {
  const seen = [];
  let base;
  const srv = createServer((req, res) => {
    seen.push({ url: req.url, installId: req.headers["x-install-id"] });
    const o = offer();
    if (req.url.startsWith("/update.php")) {
      if (o === "stall") return; // accepts and never answers
      if (!o) {
        res.writeHead(204);
        res.end();
        return;
      }
      const arch = new URL(req.url, base).searchParams.get("arch");
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(
        JSON.stringify({
          version: o.version,
          notes,
          pub_date: "2026-12-16T00:00:00Z",
          ...fields,
          platforms: {
            [`linux-${arch}`]: {
              url: `${base}/release`,
              signature: Buffer.from(key.signatureFile(o.signed, o.version)).toString("base64"),
            },
          },
        }),
      );
      return;
    }
    if (req.url === "/release") {
      res.writeHead(200, { "Content-Length": o.file.length });
      res.end(o.file);
      return;
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((r) => srv.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${srv.address().port}`;
  const services = join(folder, "services.json");
  writeFileSync(
    services,
    JSON.stringify({
      updateEndpoint: `${base}/update.php?target={{target}}&arch={{arch}}&current={{current_version}}`,
      updatePubkey: Buffer.from(key.publicFile).toString("base64"),
    }),
  );
  return {
    base,
    services,
    seen,
    close: () => {
      // a stalled request would hold the close for ever
      srv.closeAllConnections();
      srv.close();
    },
  };
}
