#pragma once
// Folders and files the program makes for itself: readable by the user alone, whatever the umask.
#include <filesystem>
#include <system_error>

namespace zlm {

// Creates `dir` and its missing parents, each new one 0700; folders already there keep their
// mode. False with `ec` set when one could not be made.
bool make_private_folders(const std::filesystem::path& dir, std::error_code& ec);
// Creates the one folder `dir` (0700); false with `ec` set when it exists or cannot be made.
bool make_private_folder(const std::filesystem::path& dir, std::error_code& ec);

// Opens a file for writing (`flags` adds O_TRUNC or O_APPEND); a new file is made 0600, a file
// already there keeps its mode. Answers the descriptor, or -1 with errno set.
int open_private_for_write(const std::filesystem::path& file, int flags);

}  // namespace zlm
