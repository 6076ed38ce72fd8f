// A throwaway PostgreSQL 15 cluster: initdb into a temporary folder, pg_ctl on a free port with its
// socket in that folder (no TCP), removed on stop; pg_cron loaded where it is installed. As root the server runs as the "postgres" user.
import { execFileSync } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createServer } from "node:net";

const BIN = process.env.ZLM_PG_BIN ?? "/usr/lib/postgresql/15/bin";

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

/** Starts a cluster; resolves with {host, port, user, database, stop}. */
export async function startPostgres() {
  if (!existsSync(join(BIN, "initdb")))
    throw new Error(`PostgreSQL 15 not found in ${BIN} (scripts/setup installs it)`);
  const dir = mkdtempSync(join(tmpdir(), "zlm-pg-"));
  let ids;
  if (process.getuid?.() === 0) {
    // initdb refuses to run as root
    const uid = Number(execFileSync("id", ["-u", "postgres"]).toString().trim());
    const gid = Number(execFileSync("id", ["-g", "postgres"]).toString().trim());
    chownSync(dir, uid, gid);
    ids = { uid, gid };
  }
  chmodSync(dir, 0o700);
  const run = (cmd, args) => execFileSync(join(BIN, cmd), args, { stdio: ["ignore", "pipe", "pipe"], ...(ids ?? {}) });
  const data = join(dir, "data");
  run("initdb", ["-D", data, "-U", "postgres", "-A", "trust", "-E", "UTF8", "--no-locale", "--no-sync"]);
  const port = await freePort();
  let opts = `-p ${port} -k ${dir} -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off`;
  // pg_cron, as the hosted backend offers it, so the schema's daily schedule is the real one
  if (existsSync(join(BIN, "../lib/pg_cron.so")))
    opts += ` -c shared_preload_libraries=pg_cron -c cron.database_name=postgres -c cron.host=${dir}`;
  run("pg_ctl", ["-D", data, "-o", opts, "-l", join(dir, "log"), "-w", "-t", "60", "start"]);
  let stopped = false;
  return {
    host: dir,
    port,
    user: "postgres",
    database: "postgres",
    stop() {
      if (stopped) return;
      stopped = true;
      try {
        run("pg_ctl", ["-D", data, "-m", "immediate", "-w", "stop"]);
      } catch {
        // already gone
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
