// Keys and clicks for the Wayland desktop tests, through whichever protocol the compositor
// offers: KWin's fake input, or a wlroots virtual keyboard and pointer. The devices stay
// plugged in for the whole test, so the keymap and the focus never move under it.
//
//   wlinput WIDTH HEIGHT     then on standard input, one command a line:
//     key CODE 1|0           an evdev key code pressed or released
//     button CODE 1|0        an evdev button code (BTN_LEFT 272, BTN_RIGHT 273)
//     move X Y               the pointer to an output pixel
// Each command is answered with "ok" once the compositor has seen it.

#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat* seat;
static struct org_kde_kwin_fake_input* fake_input;
static struct zwp_virtual_keyboard_manager_v1* keyboard_manager;
static struct zwlr_virtual_pointer_manager_v1* pointer_manager;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboard_manager =
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointer_manager =
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// The standard us keymap, so evdev key codes mean what the tests say.
static int upload_us_keymap(struct zwp_virtual_keyboard_v1* keyboard) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const struct xkb_rule_names names = {.rules = "evdev", .model = "pc105", .layout = "us"};
  struct xkb_keymap* keymap =
      context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  int ok = 0;
  if (text != NULL) {
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("wlinput-keymap", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, text, size) == (ssize_t)size) {
      zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                     (uint32_t)size);
      ok = 1;
    }
    if (fd >= 0) close(fd);
    free(text);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return ok;
}

// The virtual devices when the compositor has no fake input, and the screen they move on.
struct devices {
  struct zwp_virtual_keyboard_v1* keyboard;
  struct zwlr_virtual_pointer_v1* pointer;
  uint32_t width, height;
};

// Sends one line's key, button or move; 0 when the line is none of them.
static int send_command(const struct devices* d, const char* line) {
  unsigned a = 0, b = 0;
  if (sscanf(line, "key %u %u", &a, &b) == 2) {
    if (fake_input)
      org_kde_kwin_fake_input_keyboard_key(fake_input, a, b);
    else
      zwp_virtual_keyboard_v1_key(d->keyboard, now_ms(), a, b);
  } else if (sscanf(line, "button %u %u", &a, &b) == 2) {
    if (fake_input) {
      org_kde_kwin_fake_input_button(fake_input, a, b);
    } else {
      zwlr_virtual_pointer_v1_button(d->pointer, now_ms(), a, b);
      zwlr_virtual_pointer_v1_frame(d->pointer);
    }
  } else if (sscanf(line, "move %u %u", &a, &b) == 2) {
    if (fake_input) {
      org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int((int)a),
                                                      wl_fixed_from_int((int)b));
    } else {
      zwlr_virtual_pointer_v1_motion_absolute(d->pointer, now_ms(), a, b, d->width, d->height);
      zwlr_virtual_pointer_v1_frame(d->pointer);
    }
  } else {
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: wlinput WIDTH HEIGHT\n");
    return 2;
  }
  const uint32_t width = (uint32_t)atoi(argv[1]), height = (uint32_t)atoi(argv[2]);
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "wlinput: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);

  struct zwp_virtual_keyboard_v1* keyboard = NULL;
  struct zwlr_virtual_pointer_v1* pointer = NULL;
  if (fake_input != NULL) {
    org_kde_kwin_fake_input_authenticate(fake_input, "gorotta tests", "desktop tests");
  } else if (seat != NULL && keyboard_manager != NULL && pointer_manager != NULL) {
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
    if (!upload_us_keymap(keyboard)) {
      fprintf(stderr, "wlinput: cannot build the us keymap\n");
      return 1;
    }
  } else {
    fprintf(stderr, "wlinput: the compositor offers no fake input nor virtual devices\n");
    return 1;
  }
  if (wl_display_roundtrip(display) < 0) {
    fprintf(stderr, "wlinput: the compositor refused the input devices\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);

  const struct devices devices = {keyboard, pointer, width, height};
  char line[128];
  while (fgets(line, sizeof line, stdin) != NULL) {
    if (!send_command(&devices, line)) {
      fprintf(stderr, "wlinput: unknown command: %s", line);
      return 2;
    }
    if (wl_display_roundtrip(display) < 0) {
      fprintf(stderr, "wlinput: lost the compositor\n");
      return 1;
    }
    printf("ok\n");
    fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
