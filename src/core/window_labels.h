#pragma once
// The window labels the program itself knows: the console, the PPTX worker and the output windows.
// The permissions, the shell and the app commands all key on these names.
#include <string_view>

namespace zlm::labels {

inline constexpr char kConsole[] = "main";
// Renders untrusted PPTX content; its file writes stay inside the folder it is given.
inline constexpr char kPptxWorker[] = "pptx-worker";
inline constexpr char kOutputPrefix[] = "output-";

// An output window: "output-" and whatever follows (the bare prefix included).
inline bool is_output(std::string_view label) { return label.starts_with(kOutputPrefix); }

}  // namespace zlm::labels
