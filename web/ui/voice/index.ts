// The screens' parts of speech and the microphone: the listen button, the microphone control and the consent sheet.
export { ConsentSheet } from "./ConsentSheet";
export type { ConsentSheetProps } from "./ConsentSheet";
export { ListenButton } from "./ListenButton";
export type { ListenButtonProps, ListenState } from "./ListenButton";
export { MicrophoneControl, NOT_HEARD, controlTexts } from "./MicrophoneControl";
export type { MicState, MicrophoneControlProps } from "./MicrophoneControl";
export { useVoiceConsent } from "./useVoiceConsent";
