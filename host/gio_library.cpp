// The GIO table: one load per process, kept in a function-local static (built under the
// language's once-only initialisation, immutable afterwards), with the failure if there was
// one.
#include "host/gio_library.h"

#include <string>

#include "desktop/finder_desktop_error.h"
#include "host/shared_library.h"

namespace tessary::host {
namespace {

constexpr const char* kGioLibrary = "libgio-2.0.so.0";

struct LoadedGio {
  GioFunctions functions;
  std::string failure;  // empty when every function was found
};

LoadedGio loadGio() {
  // dlsym on GIO's handle also finds the functions of GObject and GLib, which GIO needs.
  SharedLibrary library(kGioLibrary);
  LoadedGio gio;
#define TESSARY_GIO_RESOLVE(name) library.resolve(gio.functions.name, #name);
  TESSARY_GIO_FUNCTIONS(TESSARY_GIO_RESOLVE)
#undef TESSARY_GIO_RESOLVE
  gio.failure = library.failure();
  return gio;
}

}  // namespace

const GioFunctions& gioFunctions() {
  static const LoadedGio gio = loadGio();
  if (!gio.failure.empty()) {
    throw FinderDesktopError::scriptFailed(
        std::string("cannot load GIO (") + kGioLibrary +
        ", Debian package libglib2.0-0), which the desktop's metadata needs: " + gio.failure);
  }
  return gio.functions;
}

}  // namespace tessary::host
