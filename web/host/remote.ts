// The LAN remote's host commands and the local address.
import { invoke } from "./bridge";

/** Hands a state text to the LAN server, which passes it to every phone unchanged. */
export const remotePushState = (payload: string) => invoke<null>("remote_push_state", { payload });

/** Moves the LAN server from loopback to every network interface, for the rest of the run. */
export const remoteOpenLan = () => invoke<null>("remote_open_lan");

/** How many phones are connected now (the same count the "remote-connected-count" event carries). */
export const remoteConnectedCount = () => invoke<number>("remote_connected_count");

export const getRemotePin = () => invoke<string>("get_remote_pin");

/** A new PIN; every connected phone is disconnected. */
export const regenerateRemotePin = () => invoke<string>("regenerate_remote_pin");

/** This machine's IPv4 address on the local network. */
export const getLocalIp = () => invoke<string>("get_local_ip");
