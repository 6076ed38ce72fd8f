// A default browser of our own in a temporary XDG folder: it records every address the program
// asks the system to open. Set before the program starts; `restore` gives the environment back.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export function recordingBrowser(dir) {
  const log = join(dir, "opened.txt");
  const script = join(dir, "record.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(dir, "data/applications"), { recursive: true });
  mkdirSync(join(dir, "config"), { recursive: true });
  writeFileSync(
    join(dir, "data/applications/zlm-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dir, "config/mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=zlm-recorder.desktop\nx-scheme-handler/https=zlm-recorder.desktop\n",
  );
  const saved = {};
  for (const [k, v] of [
    ["XDG_DATA_HOME", join(dir, "data")],
    ["XDG_CONFIG_HOME", join(dir, "config")],
  ]) {
    saved[k] = process.env[k];
    process.env[k] = v;
  }
  const opened = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
  opened.restore = () => {
    for (const [k, v] of Object.entries(saved)) {
      if (v === undefined) delete process.env[k];
      else process.env[k] = v;
    }
  };
  return opened;
}
