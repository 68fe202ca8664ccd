// Speech output: the request and its cache key, the cache tiers, the service; the microphone and transcription.
export {
  DEFAULT_VOICE,
  SPEECH_MODEL,
  STYLES,
  fillRequest,
  normaliseSpeechText,
  speechKey,
  talkStyle,
} from "./key";
export type { FilledSpeechRequest, SpeechRequest } from "./key";
export {
  AUDIO_COLLECTION,
  MEMORY_ENTRIES,
  MemoryTier,
  documentAudioTier,
  nativeAudioTier,
} from "./tiers";
export type { SpeechTier } from "./tiers";
export { AUDIO_DID_NOT_PLAY, createSpeechService } from "./service";
export type { SpeechAudio, SpeechService, SpeechServiceOptions } from "./service";
export {
  appSpeech,
  createAppSpeech,
  installSpeech,
  isSpeaking,
  playSpeech,
  prefetchSpeech,
  setSpeechLand,
  speak,
  status,
  stopSpeech,
} from "./app-speech";
export type { AppSpeechOptions } from "./app-speech";
export { voiceErrorText } from "../api";
export * from "./microphone";
export { installTranscriber, transcribe, transcriberFor } from "./transcribe";
