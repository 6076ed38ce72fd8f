// The lint test fails on a hook called conditionally and passes on the same hook called in order,
// so that the web_lint test can catch what it is there for.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const lint = (code) =>
  spawnSync(join(web, "node_modules", ".bin", "eslint"), ["--stdin", "--stdin-filename", "probe.tsx"], {
    cwd: web,
    input: code,
    encoding: "utf8",
  });

test("a hook called conditionally fails the lint; the same hook in order passes", () => {
  const bad = lint(
    'import { useState } from "react";\nexport function A({ on }: { on: boolean }) {\n  if (on) useState(0);\n  return null;\n}\n',
  );
  assert.equal(bad.status, 1, bad.stdout + bad.stderr);
  assert.match(bad.stdout, /react-hooks\/rules-of-hooks/);
  const good = lint(
    'import { useState } from "react";\nexport function A({ on }: { on: boolean }) {\n  const [n] = useState(0);\n  return on ? n : null;\n}\n',
  );
  assert.equal(good.status, 0, good.stdout + good.stderr);
});
