#pragma once
// Store installs and store updates. This platform has no application store package: the process
// never has a package identity, no update is ever offered and there is nothing to install.
#include <optional>
#include <string>

namespace zlm::app_store {

bool is_store_install();

// The version text of the first available store update, or nullopt when there is none. Blocking.
std::optional<std::string> store_update_check();

// "none", "completed", "canceled" or "failed" for the update of the window `owner_label`. Blocking.
std::string store_update_install(const std::string& owner_label);

}  // namespace zlm::app_store
