import { describe, expect, it } from "vitest";
import { PASSWORD_RULES, isPasswordValid, isRegistrationEmail, isResetEmail } from "./RegisterDialog";

const failing = (p: string) => PASSWORD_RULES.filter((r) => !r.test(p)).map((r) => r.label);

describe("password rules", () => {
  it.each([
    ["abc12345", []],
    ["abcdefgh", ["رقم واحد على الأقل"]],
    ["12345678", ["حرف إنجليزي واحد على الأقل"]],
    ["ab1", ["8 أحرف على الأقل"]],
    ["a1".repeat(36), []],
    ["a1".repeat(36) + "x", ["72 حرفاً كحد أقصى"]],
    // Arabic letters are not the English letter the rule asks for
    ["كلمةسرية123", ["حرف إنجليزي واحد على الأقل"]],
    // an emoji is two UTF-16 units: 36 of them are 72 units, one more letter is 73
    ["😀".repeat(35) + "a1", []],
    ["😀".repeat(36) + "a1", ["72 حرفاً كحد أقصى"]],
  ])("%j fails %j", (password, want) => {
    expect(failing(password)).toEqual(want);
    expect(isPasswordValid(password)).toBe(want.length === 0);
  });
});

describe("e-mail shapes", () => {
  it.each([
    // text, registration (trimmed), reset
    ["a@b.co", true, true],
    ["  a@b.co  ", true, false],
    ["a@b", false, false],
    ["a b@c.de", false, false],
    ["a@@b.co", false, true],
    ["@b.co", false, false],
  ])("%j: registration %s, reset %s", (text, reg, reset) => {
    expect(isRegistrationEmail(text)).toBe(reg);
    expect(isResetEmail(text)).toBe(reset);
  });
});
