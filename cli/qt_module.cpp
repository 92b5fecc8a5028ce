// Finding and loading tessary-qt.so with the dynamic loader, and checking its table.
#include "cli/qt_module.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace tessary::cli {

// Picks, loads and checks the one shared library that holds the Qt parts. The candidates are tried
// in order and the first file that exists decides, even when it turns out to be unusable. A
// failure leaves load as a QtModuleError, so a QtModule is built only around a table that passed
// every check.
std::vector<std::filesystem::path> qtModuleCandidates(const std::filesystem::path& programFolder) {
  return {programFolder / kQtModuleFileName,
          (programFolder / TESSARY_QT_MODULE_RELATIVE_DIR / kQtModuleFileName).lexically_normal()};
}

QtModule QtModule::load(const std::vector<std::filesystem::path>& candidates, LogSink& log) {
  for (const std::filesystem::path& file : candidates) {
    std::error_code error;
    // With an error code this does not throw; a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(file, error)) continue;
    // RTLD_LOCAL: the module's Qt and its own copies of the libraries stay out of the
    // program's symbol scope.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      log.write(LogLevel::error, "module",
                "Cannot load " + file.string() + ": " + (reason ? reason : "unknown reason"));
      throw QtModuleError::notLoadable;
    }
    using Entry = const QtParts* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "tessary_qt_parts"));
    const QtParts* parts = entry ? entry() : nullptr;
    // The interface number is compared first, because the layout of the fields after it is known
    // only once it matches. A missing entry function also ends here, as null parts.
    if (parts == nullptr || parts->interface != kQtPartsInterface || parts->version == nullptr ||
        std::strcmp(parts->version, TESSARY_VERSION) != 0 || parts->runTray == nullptr ||
        parts->openPictures == nullptr || parts->closePictures == nullptr ||
        parts->writeSvgPng == nullptr) {
      log.write(LogLevel::error, "module",
                file.string() + " is the Qt module of another build than this Tessary "
                TESSARY_VERSION);
      ::dlclose(handle);
      throw QtModuleError::incompatible;
    }
    return QtModule(handle, parts, file);
  }
  throw QtModuleError::notFound;
}

// The source is left with a null handle, so its destructor closes nothing and each dlopen gets one
// dlclose.
QtModule::QtModule(QtModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      parts_(other.parts_),
      file_(std::move(other.file_)) {}

QtModule::~QtModule() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

}  // namespace tessary::cli
