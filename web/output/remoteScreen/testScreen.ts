// A screen opened on the room's link, as the product site's page behaves: it draws a frame only
// when the fragment's public key verifies its signature and it is later than the last one drawn,
// and answers a challenge with an HMAC under the fragment's key.
import { fromBase64Url, proofText, signedFrameText, toBase64Url, type SignedWebScreenMessage } from "./signing";

const encoder = new TextEncoder();

/** What a screen opened on the link holds: the room, the key and the public key of its fragment. */
export async function screenOf(link: string) {
  const url = new URL(link, "https://site.invalid");
  const room = url.searchParams.get("room")!;
  const fragment = new URLSearchParams(url.hash.slice(1));
  const publicKey = await crypto.subtle.importKey(
    "raw",
    fromBase64Url(fragment.get("p")!),
    { name: "ECDSA", namedCurve: "P-256" },
    false,
    ["verify"],
  );
  const macKey = await crypto.subtle.importKey(
    "raw",
    encoder.encode(fragment.get("k")!),
    { name: "HMAC", hash: "SHA-256" },
    false,
    ["sign"],
  );
  let last = 0;
  return {
    /** Whether the screen draws the frame: signed by the room's pair, and later than the last drawn. */
    async draws(m: Partial<SignedWebScreenMessage>): Promise<boolean> {
      if (typeof m.sig !== "string" || typeof m.seq !== "number") return false;
      const text = signedFrameText(room, { ...(m as SignedWebScreenMessage), seq: m.seq });
      const signature = fromBase64Url(m.sig);
      const ok = await crypto.subtle.verify(
        { name: "ECDSA", hash: "SHA-256" },
        publicKey,
        signature,
        encoder.encode(text),
      );
      if (!ok || m.seq <= last) return false;
      last = m.seq;
      return true;
    },
    /** The screen's answer to a challenge. */
    async proof(id: string, nonce: string) {
      const text = encoder.encode(proofText(room, id, nonce));
      return { id, nonce, mac: toBase64Url(new Uint8Array(await crypto.subtle.sign("HMAC", macKey, text))) };
    },
  };
}
