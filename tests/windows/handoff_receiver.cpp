// Plays the running instance for the hand-off tests: takes the instance mutex and receiving
// window with the Windows layer's own transport, and prints each decoded hand-off as one JSON
// line, until it has received the number given as its argument. Given "die" instead, it ends its
// process as the first hand-off arrives, before answering it: an instance that dies mid-send.
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include <yf/handoff_codec.hpp>

#include "instance/instance_transport.hpp"

int main(int argc, char** argv) {
  const bool die = argc > 1 && std::string_view(argv[1]) == "die";
  const int expected = argc > 1 && !die ? std::atoi(argv[1]) : 1;
  yf::windows_layer::Win32InstanceTransport transport("com.yaofan.community");
  if (transport.claim() != yf::InstanceTransport::Claim::first_instance) {
    std::cout << R"({"error":"the instance mutex exists already"})" << std::endl;
    return 2;
  }
  int received = 0;
  auto listening = transport.listen([&](const yf::HandoffFrame& frame) {
    if (die) {
      std::cout << R"({"dying":true})" << std::endl;
      TerminateProcess(GetCurrentProcess(), 3);
    }
    nlohmann::json line{{"format", frame.format}};
    if (auto handoff = yf::decode_handoff(frame.format, frame.payload)) {
      line["cwd"] = handoff->working_directory;
      line["args"] = handoff->arguments;
    }
    std::cout << line.dump() << std::endl;
    if (++received == expected) PostQuitMessage(0);
  });
  if (!listening) {
    std::cout << nlohmann::json{{"error", listening.error().message}}.dump() << std::endl;
    return 2;
  }
  std::cout << R"({"ready":true})" << std::endl;
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  transport.release();
  return 0;
}
