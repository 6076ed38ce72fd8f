/*
 * Gives a view over the linked-in page bytes, copying nothing.
 */
#include "remote/phone_page.h"

extern "C" {
extern const char zlm_phone_page[];
extern const char zlm_phone_page_end[];
}

namespace zlm::remote {
std::string_view embedded_phone_page() {
  // Length is the symbols' distance, so no terminating NUL is needed.
  return {zlm_phone_page, static_cast<std::size_t>(zlm_phone_page_end - zlm_phone_page)};
}
}  // namespace zlm::remote
