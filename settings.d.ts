/** Build settings from settings.json, fixed at build time. */
interface TovaluneBuildSettings {
  apiUrl: string;
  accountUrl: string;
  publishableKey: string;
  /** Central API of the account platform (discovery); its host is the platform's domain. */
  platformUrl?: string;
  makerDomains: string[];
  privacyUrl: string;
}
declare const __TOVALUNE_SETTINGS__: TovaluneBuildSettings;

/** The build being made: version, channel, short commit and ISO build time. */
interface TovaluneBuildInfo {
  version: string;
  channel: string;
  commit: string;
  builtAt: string;
}
declare const __TOVALUNE_BUILD__: TovaluneBuildInfo;
