// dlopen and dlsym with their failures kept as the loader words them.
#include "host/shared_library.h"

namespace tessary::host {
namespace {

// dlerror gives null when no error is pending, as when a symbol exists but its address is null;
// what stands in then.
std::string loaderReason(const std::string& what) {
  const char* reason = ::dlerror();
  return reason != nullptr ? std::string(reason) : what;
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname)
    : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
  if (handle_ == nullptr) failure_ = loaderReason(std::string("cannot open ") + soname);
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* SharedLibrary::lookUp(const char* name) {
  // The constructor has already recorded why. With glibc, dlsym on a null handle would search the
  // whole program instead of failing.
  if (handle_ == nullptr) return nullptr;
  ::dlerror();
  void* symbol = ::dlsym(handle_, name);
  if (symbol == nullptr && failure_.empty()) {
    failure_ = loaderReason(std::string("no symbol ") + name);
  }
  return symbol;
}

}  // namespace tessary::host
