// The phones' commands: what the phone page sends, and what the host hands the console as
// "remote-cmd" (it keeps `cmd` and exactly these fields, each of its kind, a default for any that
// is missing or mistyped). The phone page and the bridge type their commands with it; the host's
// own list is held to it by the samples in tests/fixtures/remoteCommands.json, which the host's
// test and the bridge's test both read.

/** A field's kind: a text, a whole number (signed for `delta`, else never negative), a flag. */
type FieldKind = "text" | "integer" | "count" | "flag";

export const REMOTE_COMMAND_FIELDS = {
  "go-live": {},
  "stop-live": {},
  "font-bump": { delta: "integer" },
  "font-auto": { on: "flag" },
  "screen-mode": { mode: "text" },
  "select-song": { songId: "text" },
  "select-slide": { songId: "text", originalIndex: "count", content: "text" },
  "bible-chapter": { bookName: "text", chapter: "count" },
  "bible-verse": { bookName: "text", chapter: "count", verse: "count", text: "text" },
  "request-state": {},
} as const satisfies Record<string, Record<string, FieldKind>>;

type Fields = typeof REMOTE_COMMAND_FIELDS;
export type RemoteCommandName = keyof Fields;
type ValueOf<K> = K extends "text" ? string : K extends "flag" ? boolean : number;

export type RemoteCommand = {
  [N in RemoteCommandName]: { cmd: N } & { -readonly [F in keyof Fields[N]]: ValueOf<Fields[N][F]> };
}[RemoteCommandName];

/** A command as it reaches the console: its name is one of ours, its fields are not yet trusted. */
export type ArrivingCommand = {
  [N in RemoteCommandName]: { cmd: N } & { [F in keyof Fields[N]]?: unknown };
}[RemoteCommandName];

export const REMOTE_COMMAND_NAMES = Object.keys(REMOTE_COMMAND_FIELDS) as RemoteCommandName[];

export function isRemoteCommandName(name: unknown): name is RemoteCommandName {
  return typeof name === "string" && Object.hasOwn(REMOTE_COMMAND_FIELDS, name);
}
