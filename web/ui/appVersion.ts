// The program's version as the shell reports it.
import { useEffect, useState } from "react";
import { getVersion } from "../host/app";

/** The program's version from the shell; null until it answers and without the shell. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    getVersion().then(
      (v) => alive && setVersion(typeof v === "string" ? v : null),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}
