// tessary-kwin-screenshot OUTPUT FILE: the picture of one output of the running KWin (Wayland),
// through its org.kde.KWin.ScreenShot2 interface, for the real-desktop test of Plasma. KWin
// answers only a program named in a menu entry with X-KDE-DBUS-Restricted-Interfaces; it
// writes the image into a pipe this program passes. Writes the raw pixels to FILE and prints
// "WIDTH HEIGHT STRIDE FORMAT" (FORMAT a QImage::Format number). Exit status 1 on failure.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "base/file_descriptor.h"
#include "base/session_bus.h"

namespace {

using tessary::BusError;
using tessary::BusMessage;
using tessary::FileDescriptor;
using tessary::SessionBus;

// Copies everything from `from` to `to` until the end; false on a failure.
bool copyAll(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno != EINTR) return false;
      if (put > 0) done += put;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tessary-kwin-screenshot OUTPUT FILE\n", stderr);
    return 2;
  }
  FileDescriptor file(::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  int ends[2];
  if (!file.valid() || ::pipe2(ends, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "tessary-kwin-screenshot: %s\n", std::strerror(errno));
    return 1;
  }
  FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);
  bool copied = false;
  std::thread reader([&] { copied = copyAll(readEnd.get(), file.get()); });
  unsigned width = 0;
  unsigned height = 0;
  unsigned stride = 0;
  unsigned format = 0;
  bool answered = false;
  try {
    SessionBus bus = SessionBus::connect();
    BusMessage call = bus.newMethodCall({"org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                         "org.kde.KWin.ScreenShot2", "CaptureScreen"});
    tessary::busAppend(call, "sa{sv}h", argv[1], 1, "native-resolution", "b", 1, writeEnd.get());
    const BusMessage reply = bus.call(call, std::chrono::seconds(10));
    writeEnd.close();
    sd_bus_message* m = reply.get();
    tessary::busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}"));
    while (tessary::busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
      const char* key = nullptr;
      tessary::busRead(reply, "s", &key);
      const std::string_view name(key);
      unsigned* value = name == "width"    ? &width
                        : name == "height" ? &height
                        : name == "stride" ? &stride
                        : name == "format" ? &format
                                           : nullptr;
      char type = 0;
      const char* contents = nullptr;
      tessary::busCheck(sd_bus_message_peek_type(m, &type, &contents));
      if (value != nullptr && contents != nullptr && std::string_view(contents) == "u") {
        tessary::busRead(reply, "v", "u", value);
      } else {
        tessary::busCheck(sd_bus_message_skip(m, "v"));
      }
      tessary::busCheck(sd_bus_message_exit_container(m));
    }
    answered = true;
  } catch (const BusError& error) {
    std::fprintf(stderr, "tessary-kwin-screenshot: KWin did not take the screenshot (%s)\n",
                 error.name.empty() ? std::strerror(error.code) : error.name.c_str());
  }
  writeEnd.close();
  reader.join();
  if (!answered || !copied || width == 0 || height == 0) return 1;
  std::printf("%u %u %u %u\n", width, height, stride, format);
  return 0;
}
