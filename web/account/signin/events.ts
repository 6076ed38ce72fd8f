// Opening the password-reset dialog from anywhere in the console.
export const OPEN_FORGOT_PASSWORD_EVENT = "open-forgot-password";

export function openForgotPassword(email = ""): void {
  window.dispatchEvent(new CustomEvent(OPEN_FORGOT_PASSWORD_EVENT, { detail: email }));
}
