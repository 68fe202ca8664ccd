/** Build settings from settings.json, fixed at build time. */
interface TovaluneBuildSettings {
  apiUrl: string;
  accountUrl: string;
  publishableKey: string;
  makerDomains: string[];
  privacyUrl: string;
}
declare const __TOVALUNE_SETTINGS__: TovaluneBuildSettings;
