import { ApiClient } from "../api";
import { nativeShell, type TovaluneShell } from "../shell";
import { appConfig } from "../shell";
import type { SpeechRequest } from "./key";
import { createSpeechService, type SpeechService, type SpeechServiceOptions } from "./service";
import { MemoryTier, nativeAudioTier, type SpeechTier } from "./tiers";

export interface AppSpeechOptions {
  api: ApiClient;
  /** The shell's bridge inside the native shell; null in a plain web page. */
  shell: Pick<TovaluneShell, "invoke"> | null;
  /** The persistent tier of a plain web page (the document store's "audio" collection). */
  pageTier?: SpeechTier;
  microphoneOpen?: SpeechServiceOptions["microphoneOpen"];
}

/** The application's speech service: memory first, then the shell's disk cache or the page's store. */
export function createAppSpeech(options: AppSpeechOptions): SpeechService {
  const persistent = options.shell ? nativeAudioTier(options.shell) : options.pageTier;
  return createSpeechService({
    synthesise: (input) => options.api.speaker.speak(input),
    status: () => options.api.status(),
    tiers: persistent ? [new MemoryTier(), persistent] : [new MemoryTier()],
    microphoneOpen: options.microphoneOpen,
  });
}

let installed: SpeechService | null = null;

/** Makes `service` the one the module-level calls use (start-up does this once). */
export function installSpeech(service: SpeechService): void {
  installed = service;
}

/** The installed service, or one over the configured API without sign-in when start-up installed none. */
export function appSpeech(): SpeechService {
  installed ??= createAppSpeech({
    api: new ApiClient({ url: appConfig().apiUrl }),
    shell: nativeShell(),
  });
  return installed;
}

export const speak = (request: SpeechRequest) => appSpeech().speak(request);
export const prefetchSpeech = (text: string, voice?: string, style?: string) =>
  appSpeech().prefetchSpeech(text, voice, style);
export const playSpeech = (text: string, onPlaying?: () => void, voice?: string, style?: string) =>
  appSpeech().playSpeech(text, onPlaying, voice, style);
export const stopSpeech = () => appSpeech().stopSpeech();
export const isSpeaking = () => appSpeech().isSpeaking();
export const setSpeechLand = (land: string | undefined) => appSpeech().setSpeechLand(land);
/** The feature status for a screen; never fails. */
export const status = () => appSpeech().status();
