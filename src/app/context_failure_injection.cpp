// Linked only into the test build of the program: makes building the application context fail.
extern "C" bool zlm_inject_context_failure() { return true; }
