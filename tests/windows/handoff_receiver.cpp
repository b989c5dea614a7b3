// Plays the running instance for the hand-off tests: takes the instance mutex and receiving
// window with the Windows layer's own transport, and prints each decoded hand-off as one JSON
// line, until it has received the number given as its argument.
#include <windows.h>

#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include <yf/handoff_codec.hpp>

#include "instance_transport.hpp"

int main(int argc, char** argv) {
  const int expected = argc > 1 ? std::atoi(argv[1]) : 1;
  yf::windows_layer::Win32InstanceTransport transport("com.yaofan.community");
  if (transport.claim() != yf::InstanceTransport::Claim::first_instance) {
    std::cout << R"({"error":"the instance mutex exists already"})" << std::endl;
    return 2;
  }
  int received = 0;
  auto listening = transport.listen([&](const yf::HandoffFrame& frame) {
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
