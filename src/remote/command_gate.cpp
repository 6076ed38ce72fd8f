/*
 * Token buckets limit what phones may ask: CommandGate judges one session's frames and holds back
 * repeated full-state asks, while ConsoleGate charges weighted commands to an address's bucket,
 * then to a shared one. CommandGate takes no lock, so its calls must not overlap.
 */
#include "remote/command_gate.h"

namespace zlm::remote {

CommandGate::CommandGate(const CommandBudget& budget) : budget_(budget), bucket_(budget.per_second, budget.burst) {}

CommandVerdict CommandGate::admit(time_point now) {
  // Passed frames do not end a spell of excess, only a gap between drops does. By default, drops
  // at 0, 0.9, 1.8, 2.7 and 3.6 s give Close on the last.
  const bool quiet_since_drop = !last_drop_ || now - *last_drop_ >= budget_.quiet;
  if (quiet_since_drop) excess_since_.reset();
  if (bucket_.take(now)) return CommandVerdict::Pass;
  ++dropped_;
  if (!excess_since_) excess_since_ = now;
  last_drop_ = now;
  return now - *excess_since_ >= budget_.sustained ? CommandVerdict::Close : CommandVerdict::Drop;
}

bool CommandGate::ask_full_state(time_point now) {
  // Held-back asks leave asked_at_ alone, so repeating cannot prolong the wait.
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

double command_cost(std::string_view cmd) {
  if (cmd == "request-state") return 10;
  if (cmd == "bible-chapter" || cmd == "bible-verse") return 10;
  if (cmd == "select-song") return 3;
  return 1;
}

ConsoleGate::ConsoleGate(const ConsoleBudget& budget) : budget_(budget), all_(budget.per_second, budget.burst) {}

bool ConsoleGate::admit(const IpAddr& address, double cost, time_point now) {
  std::lock_guard lk(mu_);
  // An address that has been quiet long enough is forgotten: its bucket would be full anyway.
  if (per_address_.size() > 1024)
    for (auto it = per_address_.begin(); it != per_address_.end();)
      it = it->second.full(now) ? per_address_.erase(it) : std::next(it);
  auto it = per_address_.find(address);
  // By default an address gets 20 a second and a burst of 40: four commands of cost 10.
  if (it == per_address_.end())
    it = per_address_
             .try_emplace(address, budget_.per_second * budget_.address_share, budget_.burst * budget_.address_share)
             .first;
  // The address's own share first: its excess never touches what the others have.
  if (!it->second.take(now, cost)) return false;
  // A refusal here comes after the address's own bucket was charged.
  return all_.take(now, cost);
}

}  // namespace zlm::remote
