#pragma once
// File helpers shared by the host tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zlm::test {

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zlm::test
