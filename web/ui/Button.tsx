import type { ButtonHTMLAttributes, Ref } from "react";

export type Tone = "amber" | "green" | "violet" | "red";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: Tone;
  ref?: Ref<HTMLButtonElement>;
}

/** The pixel-style button of every screen; every ordinary button property passes through. */
export function Button({ tone = "amber", className, type = "button", ...rest }: ButtonProps) {
  const classes = ["px-button", `px-button--${tone}`, className].filter(Boolean).join(" ");
  return <button type={type} className={classes} data-tone={tone} {...rest} />;
}
