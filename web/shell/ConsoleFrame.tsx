import { hostPlatform, hostPresent } from "../host";

// The console's frame until the application root is built: it states only what is true.
export function ConsoleFrame() {
  const platform = hostPlatform();
  return (
    <div className="flex h-full flex-col items-center justify-center bg-neutral-900 text-neutral-100" data-testid="console-frame">
      <h1 className="text-3xl font-bold">Zelmora</h1>
      <p className="mt-2 text-sm text-neutral-400" data-testid="host-status">
        {hostPresent() ? `host: ${platform}` : "no host"}
      </p>
    </div>
  );
}
