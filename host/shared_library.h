// SharedLibrary: a system library opened when a component first needs it rather than at
// program start, with its functions looked up by name into pointers typed from the library's
// own header. What a real desktop needs (GIO, Xlib) is loaded this way, so the command line
// on the simulated desktop never maps it. One thread at a time per object.
#pragma once

#include <dlfcn.h>

#include <string>

namespace tessary::host {

class SharedLibrary {
 public:
  // Opens soname (as the dynamic loader finds it, e.g. "libgio-2.0.so.0"). The library stays
  // mapped until the process ends, even once this object is gone (RTLD_NODELETE): libraries
  // such as GIO leave threads behind that run their code. On failure nothing is open and
  // failure() says why.
  explicit SharedLibrary(const char* soname);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Points function at the library's symbol name; leaves it null and records the failure
  // when the library is not open or lacks the symbol.
  template <typename Function>
  void resolve(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(lookUp(name));
  }

  // Empty while every step succeeded; else the loader's reason for the first failure.
  const std::string& failure() const { return failure_; }

 private:
  void* lookUp(const char* name);

  void* handle_ = nullptr;
  std::string failure_;
};

}  // namespace tessary::host
