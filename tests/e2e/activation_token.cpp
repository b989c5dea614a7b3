// Asks the Wayland compositor of WAYLAND_DISPLAY for an activation token (xdg-activation-v1), as
// a launcher does before it starts a program, and prints it on one line. With --app-id ID the
// request names the application that is to be activated. Ends with 1 and a line on standard
// error when there is no compositor, it offers no activation, or it refuses the token.

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "xdg-activation-v1-client-protocol.h"

namespace {

struct DisplayDeleter {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDeleter {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
struct ActivationDeleter {
  void operator()(xdg_activation_v1* activation) const { xdg_activation_v1_destroy(activation); }
};
struct TokenDeleter {
  void operator()(xdg_activation_token_v1* token) const { xdg_activation_token_v1_destroy(token); }
};

struct Globals {
  std::unique_ptr<xdg_activation_v1, ActivationDeleter> activation;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !globals->activation)
    globals->activation.reset(static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1)));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

struct Answer {
  bool done = false;
  std::string token;
};

void on_done(void* data, xdg_activation_token_v1*, const char* token) {
  auto* answer = static_cast<Answer*>(data);
  answer->done = true;
  answer->token = token;
}

constexpr xdg_activation_token_v1_listener kTokenListener{on_done};

int fail(const char* message) {
  std::fprintf(stderr, "activation token: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* app_id = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--app-id") == 0) {
    app_id = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--app-id ID]\n", argv[0]);
    return 2;
  }
  std::unique_ptr<wl_display, DisplayDeleter> display(wl_display_connect(nullptr));
  if (!display) return fail("cannot connect to the compositor of WAYLAND_DISPLAY");

  Globals globals;
  std::unique_ptr<wl_registry, RegistryDeleter> registry(wl_display_get_registry(display.get()));
  wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
  if (wl_display_roundtrip(display.get()) < 0) return fail("the compositor hung up");
  if (!globals.activation) return fail("the compositor offers no xdg_activation_v1");

  Answer answer;
  std::unique_ptr<xdg_activation_token_v1, TokenDeleter> token(
      xdg_activation_v1_get_activation_token(globals.activation.get()));
  xdg_activation_token_v1_add_listener(token.get(), &kTokenListener, &answer);
  if (app_id) xdg_activation_token_v1_set_app_id(token.get(), app_id);
  xdg_activation_token_v1_commit(token.get());
  while (!answer.done)
    if (wl_display_dispatch(display.get()) < 0) return fail("the compositor hung up");
  if (answer.token.empty()) return fail("the compositor gave an empty token");
  std::printf("%s\n", answer.token.c_str());
  return 0;
}
