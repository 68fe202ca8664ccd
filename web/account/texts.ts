// What the account section says about the sign-in.

export const PROVIDER_LABELS: Readonly<Record<string, string>> = {
  google: "Google",
  apple: "Apple",
  github: "GitHub",
  password: "email and password",
  magic_link: "a link by email",
};

/** The provider as the learner reads it; an unknown one as it is. */
export function providerLabel(provider: string): string {
  return Object.hasOwn(PROVIDER_LABELS, provider) ? PROVIDER_LABELS[provider]! : provider;
}

/**
 * "Signed in on Dec 18, 2026, 7:14 PM, with Google" from the stored ISO time (in the device's
 * time zone unless one is given); "Signed in with Google" without a time; "" with neither.
 */
export function signedInLine(
  signedInAt: string | null,
  provider: string | null | undefined,
  timeZone?: string,
): string {
  const label = provider ? providerLabel(provider) : "";
  const at = signedInAt ? new Date(signedInAt) : null;
  if (at && !Number.isNaN(at.getTime())) {
    const date = new Intl.DateTimeFormat("en-US", {
      month: "short",
      day: "numeric",
      year: "numeric",
      timeZone,
    }).format(at);
    const time = new Intl.DateTimeFormat("en-US", {
      hour: "numeric",
      minute: "2-digit",
      hour12: true,
      timeZone,
    })
      .format(at)
      // Newer ICU puts a narrow no-break space before AM and PM.
      .replace(/[\u202f\u00a0]/g, " ");
    return `Signed in on ${date}, ${time}${label ? `, with ${label}` : ""}`;
  }
  return label ? `Signed in with ${label}` : "";
}
