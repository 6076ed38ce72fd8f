// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { serviceSettings } from "./app";

afterEach(() => {
  delete window.__ZLM__;
});

const EMPTY = {
  cloudBackendUrl: "",
  cloudPublishableKey: "",
  dataServerUrl: "",
  websiteUrl: "",
  captchaSiteKey: "",
  appleSignInAvailable: false,
  lanPort: 7878,
  localServerOrigin: "http://localhost:7878",
  usageCheckMs: 0,
};

it.each([
  ["no host", undefined, EMPTY],
  ["a host without services", { label: "main", platform: "linux", fileBase: "" }, EMPTY],
  [
    "a test run's services",
    {
      label: "main",
      platform: "linux",
      fileBase: "",
      services: {
        cloudBackendUrl: "http://127.0.0.1:5100",
        cloudPublishableKey: "pk",
        dataServerUrl: "http://127.0.0.1:5101",
        websiteUrl: "http://127.0.0.1:5102",
        captchaSiteKey: "site",
        appleSignInAvailable: false,
        lanPort: 45001,
        usageCheckMs: 500,
      },
    },
    {
      cloudBackendUrl: "http://127.0.0.1:5100",
      cloudPublishableKey: "pk",
      dataServerUrl: "http://127.0.0.1:5101",
      websiteUrl: "http://127.0.0.1:5102",
      captchaSiteKey: "site",
      appleSignInAvailable: false,
      lanPort: 45001,
      localServerOrigin: "http://localhost:45001",
      usageCheckMs: 500,
    },
  ],
  [
    "malformed values",
    {
      label: "main",
      platform: "linux",
      fileBase: "",
      services: {
        cloudBackendUrl: 5,
        websiteUrl: null,
        appleSignInAvailable: "true",
        lanPort: 70000,
        usageCheckMs: "500",
      },
    },
    EMPTY,
  ],
])("service settings with %s", (_, globals, expected) => {
  if (globals) window.__ZLM__ = globals;
  expect(serviceSettings()).toEqual(expected);
});
