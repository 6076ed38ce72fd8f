// Runs the LAN server on a given port with an event sink that prints, for the browser test and the
// load client. Usage: remote_test_server PORT [REGULAR.ttf BOLD.ttf] [--console-origin=O]
// [--captcha-script=URL] [--captcha-timeout=MS] (the sign-in pages' settings).
// stdin, one command per line: "push <text>", "regen", "pin", "open", "quit".
// stdout: "PIN <pin>", "EVENT <name> <json>" (to every window), "EVENT@<label> <name> <json>" (to one)
// and the server's own log lines.
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/lan_server.h"
#include "remote/sign_in.h"

namespace {

std::mutex out_mu;

void say(const std::string& line) {
  std::lock_guard lk(out_mu);
  std::cout << line << std::endl;
}

struct PrintingSink : zlm::EventSink {
  void emit(const std::string& event, const nlohmann::json& payload) override {
    say("EVENT " + event + " " + payload.dump());
  }
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) override {
    say("EVENT@" + label + " " + event + " " + payload.dump());
  }
};

std::vector<unsigned char> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zlm::remote;
  if (argc < 2) {
    std::cerr << "usage: remote_test_server PORT [REGULAR.ttf BOLD.ttf]\n";
    return 2;
  }
  auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
  std::vector<std::string> fonts;
  SignInPageSettings pages;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--console-origin=", 0) == 0)
      pages.console_origin = a.substr(17);
    else if (a.rfind("--captcha-script=", 0) == 0)
      pages.captcha_script_url = a.substr(17);
    else if (a.rfind("--captcha-timeout=", 0) == 0)
      pages.captcha_timeout_ms = static_cast<unsigned>(std::stoul(a.substr(18)));
    else
      fonts.push_back(a);
  }
  std::vector<unsigned char> bold, regular;
  std::vector<zlm::AssetEntry> entries;
  if (fonts.size() >= 2) {
    regular = slurp(fonts[0]);
    bold = slurp(fonts[1]);
    entries = {{"/fonts/Tajawal-Bold.ttf", bold.data(), bold.size()},
               {"/fonts/Tajawal-Regular.ttf", regular.data(), regular.size()}};
  }
  auto tx = BroadcastChannel::create(kStateChannelCapacity);
  auto sink = std::make_shared<PrintingSink>();
  auto state = new_remote_state(sink, tx);
  LanServerOptions opt;
  opt.sign_in = make_sign_in_routes(sink, pages);
  opt.port = port;
  opt.log = [](bool, const std::string& line) { say(line); };
  LanServer server(state, zlm::AssetTable(entries.data(), entries.size()), opt);
  say("PIN " + state->get_pin().get<std::string>());
  server.start();

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("push ", 0) == 0)
      state->push_state(line.substr(5));
    else if (line == "regen")
      say("PIN " + state->regenerate_pin().get<std::string>());
    else if (line == "pin")
      say("PIN " + state->get_pin().get<std::string>());
    else if (line == "open")
      state->open_lan();
    else if (line == "quit")
      break;
  }
  server.stop();
  return 0;
}
