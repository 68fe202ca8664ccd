/** The texts of the build line, from what the build itself recorded. */
export interface BuildInfo {
  readonly version: string;
  readonly channel: string;
  readonly commit: string;
  /** ISO time of the build. */
  readonly builtAt: string;
}

export function thisBuild(): BuildInfo {
  return __TOVALUNE_BUILD__;
}

/** "v0.1.7 commit: 91fdd00" */
export function versionText(build: BuildInfo): string {
  return `v${build.version} commit: ${build.commit}`;
}

/** "Tovalune v0.1.7 commit: 91fdd00 (release, built 2026-12-18 19:14 UTC)" */
export function fullBuildText(build: BuildInfo): string {
  const at = new Date(build.builtAt);
  const built = Number.isNaN(at.getTime())
    ? build.builtAt
    : `${at.toISOString().slice(0, 10)} ${at.toISOString().slice(11, 16)} UTC`;
  return `Tovalune ${versionText(build)} (${build.channel}, built ${built})`;
}
