/*
 * Answers each store query with a fixed value, whatever window is named.
 */
#include "app_store/app_store.h"

namespace zlm::app_store {

bool is_store_install() { return false; }

std::optional<std::string> store_update_check() { return std::nullopt; }

std::string store_update_install(const std::string&) { return "none"; }

}  // namespace zlm::app_store
