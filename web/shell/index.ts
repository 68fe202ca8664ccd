/** The hosting shell as the page sees it: its scripting bridge and the page's configuration. */
export { nativeShell } from "./bridge";
export type { TovaluneShell } from "./bridge";
export { appConfig, isLoopbackPort, resolveConfig, signInConfigured } from "./config";
export type { AppConfig, RuntimeOverride } from "./config";
