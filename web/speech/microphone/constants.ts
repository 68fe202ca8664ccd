/** The numbers of microphone capture, metering and voice detection. */
export const CAPTURE_RATE = 48_000;
export const PRE_ROLL_SECONDS = 0.5;
export const MAX_KEPT_SECONDS = 120;
export const CLIP_RATE = 16_000;
export const ANALYSER_SIZE = 512;
export const LEVEL_GAIN = 4;
export const VOICE_LEVEL = 0.06;
export const SILENCE_MS = 1_300;
export const MAX_RECORDING_MS = 30_000;
/** The longest clip the server takes (a recording, its pre-roll and a margin); never exceeded. */
export const MAX_CLIP_SECONDS = 32;
export const METER_POLL_MS = 80;
export const METER_BARS = 24;
export const QUIET_LEVEL = 0.04;
export const QUIET_WARNING_MS = 2_000;
export const RECENT_ENABLE_MS = 700;
export const SHORT_PRESS_MS = 350;
