// The LAN remote's host commands and the local address.
import { invoke } from "./bridge";

/** Hands a state text to the LAN server, which passes it to every phone unchanged. */
export const remotePushState = (payload: string) => invoke<null>("remote_push_state", { payload });

/**
 * Told to the host, never to the phones, when the library changed while no phone was connected:
 * the full state it keeps for the next phone is then out of date, and that phone's ask must reach
 * the console.
 */
export const REMOTE_LIBRARY_CHANGED = '{"type":"library-changed"}';

/** Tells the host its kept full state is out of date; answers how many phones are connected. */
export const remoteLibraryChanged = () => invoke<number>("remote_push_state", { payload: REMOTE_LIBRARY_CHANGED });

/** Moves the LAN server from loopback to every network interface, for the rest of the run. */
export const remoteOpenLan = () => invoke<null>("remote_open_lan");

/** How many phones are connected now (the same count the "remote-connected-count" event carries). */
export const remoteConnectedCount = () => invoke<number>("remote_connected_count");

export const getRemotePin = () => invoke<string>("get_remote_pin");

/** A new PIN; every connected phone is disconnected. */
export const regenerateRemotePin = () => invoke<string>("regenerate_remote_pin");

/** This machine's IPv4 address on the local network. */
export const getLocalIp = () => invoke<string>("get_local_ip");
