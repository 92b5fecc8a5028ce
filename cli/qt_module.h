// QtModule: the module tessary-qt.so (the tray application and the PNG pictures, the parts of
// the program that need Qt; cli/qt_parts.h), loaded when a command needs it. The program
// looks for it in its own folder (the build tree) and in the module folder of the install
// layout (../lib/tessary/ from the program's folder); never on a search path or in the
// current folder. Main thread.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "cli/qt_parts.h"
#include "core/log.h"

namespace tessary::cli {

enum class QtModuleError {
  notFound,      // no candidate file exists
  notLoadable,   // the file is there but the dynamic loader refuses it (Qt missing, ...)
  incompatible,  // the module has no table, or the table of another build
};

inline constexpr std::string_view kQtModuleFileName = "tessary-qt.so";

// Where the program in programFolder looks for the module, in order.
std::vector<std::filesystem::path> qtModuleCandidates(const std::filesystem::path& programFolder);

// One loaded module. The module stays mapped until the process ends even after the last
// QtModule is gone (RTLD_NODELETE): Qt leaves threads and exit handlers behind that run its
// code.
class QtModule {
 public:
  // Loads the first of candidates that exists and checks that its table belongs to this
  // build (interface and version). Throws QtModuleError; the dynamic loader's reason for
  // notLoadable is written to log.
  static QtModule load(const std::vector<std::filesystem::path>& candidates, LogSink& log);

  QtModule(QtModule&& other) noexcept;
  QtModule& operator=(QtModule&&) = delete;
  QtModule(const QtModule&) = delete;
  QtModule& operator=(const QtModule&) = delete;
  ~QtModule();

  // Valid while this object lives.
  const QtParts& parts() const { return *parts_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  QtModule(void* handle, const QtParts* parts, std::filesystem::path file)
      : handle_(handle), parts_(parts), file_(std::move(file)) {}

  void* handle_;
  const QtParts* parts_;
  std::filesystem::path file_;
};

}  // namespace tessary::cli
