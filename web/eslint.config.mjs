// Lint: only the two rules of React hooks. A hook called out of order is an error; a dependency
// list that differs from what the effect or memo reads is a warning, since several lists are
// narrowed on purpose. Formatting is prettier's; types are the type check's. The TypeScript
// plugin is loaded for its rule names only, so that disable comments naming them resolve.
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

export default [
  { ignores: ["node_modules/**", "dist/**", "public/**"] },
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser, parserOptions: { ecmaFeatures: { jsx: true } } },
    plugins: { "react-hooks": reactHooks, "@typescript-eslint": tseslint.plugin },
    linterOptions: { reportUnusedDisableDirectives: "warn" },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
    },
  },
];
