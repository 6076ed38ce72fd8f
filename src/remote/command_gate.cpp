#include "remote/command_gate.h"

namespace zlm::remote {

CommandGate::CommandGate(const CommandBudget& budget) : budget_(budget), bucket_(budget.per_second, budget.burst) {}

CommandVerdict CommandGate::admit(time_point now) {
  const bool quiet_since_drop = !last_drop_ || now - *last_drop_ >= budget_.quiet;
  if (quiet_since_drop) excess_since_.reset();
  if (bucket_.take(now)) return CommandVerdict::Pass;
  ++dropped_;
  if (!excess_since_) excess_since_ = now;
  last_drop_ = now;
  return now - *excess_since_ >= budget_.sustained ? CommandVerdict::Close : CommandVerdict::Drop;
}

bool CommandGate::ask_full_state(time_point now) {
  if (asked_at_ && now - *asked_at_ < budget_.full_state_wait) {
    ++coalesced_;
    return false;
  }
  asked_at_ = now;
  return true;
}

void CommandGate::sent(std::string_view text) {
  if (is_full_state(text)) asked_at_.reset();
}

}  // namespace zlm::remote
