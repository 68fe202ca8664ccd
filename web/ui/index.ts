// The front end's spine: start-up, routes, the shell and the shared screen elements.
export { AppShell } from "./AppShell";
export { AppStoreProvider, useAppStore } from "./appStore";
export type { AppShellProps } from "./AppShell";
export type { SignInState, SignInStatus } from "../account";
export { OFF_STATE, SignInProvider, useSignIn, useSignInControl } from "./signIn";
export type { SignInControl } from "./signIn";
export { nativeShell } from "../shell";
export type { TovaluneShell } from "../shell";
export { Button } from "./Button";
export type { ButtonProps, Tone } from "./Button";
export { appConfig, resolveConfig, signInConfigured } from "../shell";
export type { AppConfig } from "../shell";
export { DragBar } from "./DragBar";
export { Hud } from "./Hud";
export type { HudProps } from "./Hud";
export { LoadingCard } from "./LoadingCard";
export { ProgressBar } from "./ProgressBar";
export { Sheet } from "./Sheet";
export type { SheetProps } from "./Sheet";
export {
  appSyncSchedule,
  createSyncSchedule,
  firstSync,
  installSyncSchedule,
  onPlaceTakenOver,
  requestSync,
} from "./syncSchedule";
export type { PlaceListener, ScheduledSync, SyncSchedule, TakenPlace } from "./syncSchedule";
export { courseLevelTitle, curtainLabel, routeForLevel, ROUTE_NAMES } from "./route";
export type { CurtainAct, CurtainScene, Route, RouteName, Travel } from "./route";
export { startApp } from "./start";
export {
  ConsentSheet,
  ListenButton,
  MicrophoneControl,
  NOT_HEARD,
  controlTexts,
  useVoiceConsent,
} from "./voice";
export type {
  ConsentSheetProps,
  ListenButtonProps,
  ListenState,
  MicState,
  MicrophoneControlProps,
} from "./voice";
export { TrayPanel, trayRows, trayStatus } from "./TrayPanel";
export type { TrayAction, TrayTone } from "./TrayPanel";
export { CountryList } from "./screens/CountryList";
export { CharacterPicker } from "./screens/CharacterPicker";
export { CRASH_LEAD, CrashLine, takeCrashRecord } from "./screens/CrashLine";
export { House } from "./screens/House";
export {
  AccountSection,
  CONFIRM_WORD,
  DeleteAccountSheet,
  SignOutSheet,
  confirmationMatches,
} from "./screens/AccountSection";
export { SIGN_IN_TEXTS, SignInScreen } from "./screens/SignInScreen";
export { InstallPart } from "./screens/InstallPart";
export { ResumeElsewhereSheet } from "./screens/ResumeElsewhereSheet";
export { WelcomeSheets } from "./screens/WelcomeSheets";
export { WELCOME_ID, WELCOME_VERSION, welcomeDone } from "./welcome";
export { resumeOffer } from "./resume";
export type { ResumeOffer } from "./resume";
