// Wires the LAN remote into the running host: the state channel, the remote state (held by the
// remote commands and the server thread for the whole run), the remote commands, and the LAN-server thread.
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "app/run.h"
#include "remote/lan_server.h"
#include "remote/remote_state.h"
#include "remote/sign_in.h"

namespace zlm::app {

namespace {

class RemoteCommands : public RemotePort {
 public:
  RemoteCommands(std::shared_ptr<remote::RemoteState> s, std::shared_ptr<remote::ExpectedSignIns> sign_ins)
      : state_(std::move(s)), sign_ins_(std::move(sign_ins)) {}
  std::string current_pin() override { return state_->get_pin().get<std::string>(); }
  void open_lan() override { state_->open_lan(); }
  std::string regenerate_pin() override { return state_->regenerate_pin().get<std::string>(); }
  std::optional<std::size_t> push_state(const std::string& payload) override {
    auto answer = state_->push_state(payload);
    if (answer.is_number_unsigned()) return answer.get<std::size_t>();
    return std::nullopt;
  }
  std::size_t connected_count() override { return state_->connected_count(); }
  void expect_sign_in(const std::string& state) override { sign_ins_->expect(state); }

 private:
  std::shared_ptr<remote::RemoteState> state_;
  std::shared_ptr<remote::ExpectedSignIns> sign_ins_;
};

}  // namespace

void start_lan_remote(shell::Shell& app, Ports& ports) {
  // A message sent while no phone has subscribed is dropped: the channel keeps no receiver itself.
  auto channel = remote::BroadcastChannel::create(remote::kStateChannelCapacity);
  // The shell lives for the whole process; the state holds it without owning it.
  std::shared_ptr<EventSink> sink(std::shared_ptr<EventSink>{}, &app);
  auto state = remote::new_remote_state(sink, channel);
  auto sign_ins = std::make_shared<remote::ExpectedSignIns>();
  ports.remote = new RemoteCommands(state, sign_ins);
  const ServiceSettings& services = app.services();
  remote::SignInPageSettings pages;
  pages.captcha_script_url = services.captcha_script_url;
  pages.captcha_timeout_ms = services.captcha_timeout_ms;
  auto sign_in = remote::make_sign_in_routes(sink, pages, {}, sign_ins);
  try {
    std::thread([state, port = services.lan_port, assets = app.context().assets, sign_in] {
      remote::remote_server_thread(state, assets, port, sign_in);
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "fatal: failed to spawn the LAN server thread: %s\n", e.what());
    std::abort();
  }
}

}  // namespace zlm::app
