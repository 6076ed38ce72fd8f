/*
 * Gives access to the PNG icon linked in as C symbols: its first byte and its length.
 */
#include "app_config_embed.h"

extern "C" const unsigned char zlm_icon_png[];
extern "C" const unsigned long long zlm_icon_png_size;

namespace zlm::embedded {
const unsigned char* icon_png() { return zlm_icon_png; }
std::size_t icon_png_size() { return static_cast<std::size_t>(zlm_icon_png_size); }
}  // namespace zlm::embedded
