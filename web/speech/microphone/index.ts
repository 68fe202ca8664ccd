// The microphone: capture with RNNoise, the recording buffer, the clip, voice detection, and consent.
export { RecordingBuffer } from "./buffer";
export * from "./constants";
export { downsample, encodeWav, makeClip } from "./wav";
export type { Clip } from "./wav";
export { VoiceDetector, levelOf } from "./voice";
export {
  NOISE_FILTER_FAILED,
  SIMD_TEST_MODULE,
  isMicrophoneOpen,
  openMicrophone,
  resumeMicrophones,
} from "./microphone";
export type { OpenMicrophone } from "./microphone";
export {
  VOICE_CONSENT_ID,
  VOICE_CONSENT_VERSION,
  consentAnswered,
  consentGiven,
  giveVoiceConsent,
  pageVoiceConsent,
  watchVoiceConsent,
  withdrawVoiceConsent,
} from "./consent";
export type { ConsentStore } from "./consent";
