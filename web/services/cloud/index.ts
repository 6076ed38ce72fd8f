// The cloud module: every conversation with the cloud backend and the maker's data server.
export * from "./config";
export * from "./errors";
export * from "./session";
export * from "./auth";
export * from "./profile";
export * from "./account";
export * from "./tables";
export * from "./dataServer";
export { loadCloudModule, type CloudModule } from "./load";
