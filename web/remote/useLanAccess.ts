// The LAN remote's access for the dialog: opens the server to the network, then reads this
// computer's address and the PIN and draws the phone page's QR code; a new PIN redraws it. A
// dialog closed meanwhile takes no more answers.
import { useEffect, useRef, useState } from "react";
import QRCode from "qrcode";
import { serviceSettings } from "../host/app";
import { getLocalIp, getRemotePin, regenerateRemotePin, remoteOpenLan } from "../host/remote";

export const REMOTE_ADDRESS_ERROR = "تعذّر الحصول على عنوان الشبكة";

export const QR_OPTIONS = {
  width: 240,
  margin: 2,
  color: { dark: "#ffffff", light: "#00000000" },
} as const;

/** The LAN server's address on this network, on the port it listens on this run. */
export const serverAddress = (address: string) => `http://${address}:${serviceSettings().lanPort}`;
/** The phone page's address with its PIN, as the QR code carries it. */
export const phonePageUrl = (address: string, pin: string) => `${serverAddress(address)}/?pin=${pin}`;

export interface LanAccess {
  /** The QR code's image, empty until drawn. */
  qr: string;
  address: string;
  error: string;
  pin: string;
  newPin(onIssued: () => void): Promise<void>;
}

export function useLanAccess(): LanAccess {
  const [qr, setQr] = useState("");
  const [address, setAddress] = useState("...");
  const [error, setError] = useState("");
  const [pin, setPin] = useState("");
  const open = useRef(true);
  const known = useRef<{ address: string | null }>({ address: null });

  useEffect(() => {
    open.current = true;
    const fail = () => {
      if (open.current) setError(REMOTE_ADDRESS_ERROR);
    };
    (async () => {
      try {
        await remoteOpenLan();
      } catch {
        fail();
        return;
      }
      const [ip, code] = await Promise.allSettled([getLocalIp(), getRemotePin()]);
      if (!open.current) return;
      if (ip.status === "fulfilled") {
        known.current.address = ip.value;
        setAddress(ip.value);
      }
      if (code.status === "fulfilled") setPin(code.value);
      if (ip.status !== "fulfilled" || code.status !== "fulfilled") return fail();
      try {
        const image = await QRCode.toDataURL(phonePageUrl(ip.value, code.value), QR_OPTIONS);
        if (open.current) setQr(image);
      } catch {
        fail();
      }
    })();
    return () => {
      open.current = false;
    };
  }, []);

  /** A new PIN; `onIssued` runs once the host has issued it, before its code is drawn. */
  const newPin = async (onIssued: () => void) => {
    let code: string;
    try {
      code = await regenerateRemotePin();
    } catch {
      return; // the old PIN stays, the box stays open
    }
    if (!open.current) return;
    setPin(code);
    onIssued();
    const ip = known.current.address;
    if (ip === null) return;
    try {
      const image = await QRCode.toDataURL(phonePageUrl(ip, code), QR_OPTIONS);
      if (open.current) {
        setQr(image);
        setError("");
      }
    } catch {
      if (open.current) {
        setQr("");
        setError(REMOTE_ADDRESS_ERROR);
      }
    }
  };

  return { qr, address, error, pin, newPin };
}
