/*
 * Answers as a build without a store: no install, no update, "none".
 */
#include "store/store.h"

namespace zlm::store {

bool is_store_install() { return false; }

std::optional<std::string> store_update_check() { return std::nullopt; }

std::string store_update_install(const std::string&) { return "none"; }

}  // namespace zlm::store
