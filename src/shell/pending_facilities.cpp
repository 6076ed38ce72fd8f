// Facilities whose commands arrive with their own work: registered now so start-up order holds.
#include "shell/facilities.h"

namespace zlm::shell {

namespace {
class Named : public TableFacility {
 public:
  using TableFacility::TableFacility;
};
}  // namespace

std::unique_ptr<Facility> make_updater_facility() { return std::make_unique<Named>("updater"); }

}  // namespace zlm::shell
