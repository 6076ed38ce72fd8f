// The unit suite runs beside the end-to-end suites: a condition awaited by waitFor/findBy gets a
// ceiling that bounds a hang, not the library's 1 s.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 30_000 });
