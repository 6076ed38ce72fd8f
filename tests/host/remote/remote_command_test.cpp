#include <gtest/gtest.h>

#include "remote/remote_command.h"

using zlm::remote::remote_command_from_text;

TEST(RemoteCommand, ConversionTable) {
  struct Row {
    const char* in;
    const char* out;
  };  // out: the emitted JSON text, sorted keys
  const Row rows[] = {
      {R"({"cmd":"go-live"})", R"({"cmd":"go-live"})"},
      {R"({"cmd":"stop-live","extra":1})", R"({"cmd":"stop-live"})"},
      {R"({"cmd":"request-state"})", R"({"cmd":"request-state"})"},
      {R"({"cmd":"font-bump","delta":-4})", R"({"cmd":"font-bump","delta":-4})"},
      {R"({"cmd":"font-bump","delta":4})", R"({"cmd":"font-bump","delta":4})"},
      {R"({"cmd":"font-bump","delta":2.5})", R"({"cmd":"font-bump","delta":0})"},
      {R"({"cmd":"font-bump","delta":"4"})", R"({"cmd":"font-bump","delta":0})"},
      {R"({"cmd":"font-bump"})", R"({"cmd":"font-bump","delta":0})"},
      {R"({"cmd":"font-bump","delta":1e2})", R"({"cmd":"font-bump","delta":0})"},
      // Huge bumps are clamped; beyond 64 bits they are no integer at all.
      {R"({"cmd":"font-bump","delta":9200000000000000000})", R"({"cmd":"font-bump","delta":100})"},
      {R"({"cmd":"font-bump","delta":-9223372036854775808})", R"({"cmd":"font-bump","delta":-100})"},
      {R"({"cmd":"font-bump","delta":18446744073709551615})", R"({"cmd":"font-bump","delta":0})"},
      {R"({"cmd":"font-auto","on":false})", R"({"cmd":"font-auto","on":false})"},
      {R"({"cmd":"font-auto","on":0})", R"({"cmd":"font-auto","on":true})"},
      {R"({"cmd":"font-auto","on":null})", R"({"cmd":"font-auto","on":true})"},
      {R"({"cmd":"font-auto"})", R"({"cmd":"font-auto","on":true})"},
      {R"({"cmd":"screen-mode","mode":"black"})", R"({"cmd":"screen-mode","mode":"black"})"},
      {R"({"cmd":"screen-mode","mode":"sideways"})", R"({"cmd":"screen-mode","mode":"sideways"})"},
      {R"({"cmd":"screen-mode","mode":3})", R"({"cmd":"screen-mode","mode":"current"})"},
      {R"({"cmd":"screen-mode"})", R"({"cmd":"screen-mode","mode":"current"})"},
      {R"({"cmd":"select-song","songId":" s12 "})", R"({"cmd":"select-song","songId":" s12 "})"},
      {R"({"cmd":"select-song"})", R"({"cmd":"select-song","songId":""})"},
      {R"({"cmd":"select-slide","songId":"s1","originalIndex":3,"content":"<b>x</b>"})",
       R"({"cmd":"select-slide","content":"<b>x</b>","originalIndex":3,"songId":"s1"})"},
      {R"({"cmd":"select-slide","songId":"s1","originalIndex":-1})",
       R"({"cmd":"select-slide","content":"","originalIndex":0,"songId":"s1"})"},
      {R"({"cmd":"select-slide","originalIndex":3.0})",
       R"({"cmd":"select-slide","content":"","originalIndex":0,"songId":""})"},
      {R"({"cmd":"select-slide","originalIndex":18446744073709551615})",
       R"({"cmd":"select-slide","content":"","originalIndex":18446744073709551615,"songId":""})"},
      {R"({"cmd":"select-slide","originalIndex":18446744073709551616})",
       R"({"cmd":"select-slide","content":"","originalIndex":0,"songId":""})"},
      {R"({"cmd":"bible-chapter","bookName":"تكوين","chapter":5})",
       R"({"bookName":"تكوين","chapter":5,"cmd":"bible-chapter"})"},
      {R"({"cmd":"bible-chapter"})", R"({"bookName":"","chapter":1,"cmd":"bible-chapter"})"},
      {R"({"cmd":"bible-verse","bookName":"Gen","chapter":"2"})",
       R"({"bookName":"Gen","chapter":1,"cmd":"bible-verse","text":"","verse":1})"},
      {R"({"cmd":"bible-verse","bookName":"Gen","chapter":2,"verse":7,"text":"t","x":[1]})",
       R"({"bookName":"Gen","chapter":2,"cmd":"bible-verse","text":"t","verse":7})"},
  };
  for (auto& r : rows) {
    auto got = remote_command_from_text(r.in);
    ASSERT_TRUE(got.has_value()) << r.in;
    EXPECT_EQ(got->dump(), r.out) << r.in;
  }
}

TEST(RemoteCommand, IgnoredInput) {
  const char* rows[] = {
      "",
      "hello",
      "[1,2]",
      "\"go-live\"",
      "42",
      R"({"cmd":"Go-Live"})",
      R"({"command":"go-live"})",
      R"({"cmd":7})",
      R"({"cmd":"reboot"})",
      R"({"cmd":"go-live")",
  };
  for (auto* r : rows) EXPECT_FALSE(remote_command_from_text(r).has_value()) << r;
}
