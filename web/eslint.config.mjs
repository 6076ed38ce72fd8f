// Lint: only the two rules of React hooks, both errors. A dependency list narrowed on purpose says
// why in its `eslint-disable-next-line react-hooks/exhaustive-deps -- <why>` comment; a disable
// comment that no longer silences anything is an error too. Formatting is prettier's; types are
// the type check's; typescript-eslint is here for its parser.
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

export default [
  { ignores: ["node_modules/**", "dist/**", "public/**"] },
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser, parserOptions: { ecmaFeatures: { jsx: true } } },
    plugins: { "react-hooks": reactHooks },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
];
