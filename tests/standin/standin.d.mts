// Types of the stand-in backend's start/stop API for the web tests that use it.
export interface QueryResult {
  rows: Record<string, unknown>[];
  rowCount: number | null;
}
export interface PoolClient {
  query(sql: string, args?: unknown[]): Promise<QueryResult>;
}
export interface Pool extends PoolClient {
  end(): Promise<void>;
}

export interface StandinOptions {
  origins?: string[];
  autoconfirm?: boolean;
  requireCaptcha?: boolean;
  accessTokenSeconds?: number;
  googleEmail?: string;
  googleName?: string;
  lanPort?: number;
  signInRoad?: "loopback" | "deeplink";
  siteUrl?: string | null;
  resetAnswer?: { status: number; body: unknown } | null;
  maxPlaylists?: number | null;
  maxScenes?: number | null;
  port?: number;
}

export interface RequestRecord {
  method: string;
  path: string;
  query: string;
}

export interface RouteContext {
  req: import("node:http").IncomingMessage;
  res: import("node:http").ServerResponse;
  url: URL;
  params: string[];
  json(): Promise<unknown>;
  text(): Promise<string>;
  send(status: number, body?: unknown, headers?: Record<string, string>): void;
}

export interface Standin {
  url: string;
  port: number;
  publishableKey: string;
  jwtSecret: string;
  db: Pool;
  opts: Required<StandinOptions>;
  requests: RequestRecord[];
  /** requests cut off while `unreachable` was set, in the order they came */
  cutRequests: RequestRecord[];
  resetRequests: unknown[];
  logouts: { sub: string; scope: string }[];
  signups: { email: string; metadata: Record<string, unknown> }[];
  authorizeRequests: string[];
  realtimeLog: Record<string, unknown>[];
  captcha: { mode: "solve" | "error" | "never"; token(): string; consume(t: unknown): boolean };
  set(o: StandinOptions): void;
  route(method: string, path: string | RegExp, handler: (ctx: RouteContext) => unknown): void;
  /** The next request of that method and path is taken and never answered; resolves when it came. */
  stall(method: string, path: string): Promise<void>;
  /** The next request of that method and path waits until release(), then is answered as usual;
   *  with `every`, each one that comes until release(). */
  hold(method: string, path: string, o?: { every?: boolean }): { arrived: Promise<void>; release(): void };
  createUser(u: {
    email: string;
    password?: string | null;
    metadata?: Record<string, unknown>;
    confirmed?: boolean;
    provider?: string;
  }): Promise<{ id: string; email: string; [k: string]: unknown }>;
  asUser<T>(userId: string, fn: (client: PoolClient) => Promise<T>): Promise<T>;
  stopHttp(): Promise<void>;
  startHttp(): Promise<void>;
  stop(): Promise<void>;
}

export function startStandin(options?: StandinOptions): Promise<Standin>;
