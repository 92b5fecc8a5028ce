// A folder chooser whose answer can be given beforehand: while an answer is set, it returns
// that folder and never opens the interactive chooser behind it. The command line's `grant
// PATH` and the same request sent to the running instance give their path this way, so the
// grant goes through the controller's every check and no request ever opens a dialog.
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "app/folder_chooser.h"

namespace tessary {

class PresetFolderChooser final : public FolderChoosing {
 public:
  // interactive may be null: without a preset answer the chooser then answers nothing.
  explicit PresetFolderChooser(std::shared_ptr<FolderChoosing> interactive = nullptr)
      : interactive_(std::move(interactive)) {}

  // The preset answer when one is set; else the interactive chooser's answer, or nothing
  // without one. Main thread.
  std::optional<URL> chooseFolder(const FolderChooserRequest& request) override {
    if (preset_) return *preset_;
    return interactive_ ? interactive_->chooseFolder(request) : std::nullopt;
  }

  // The preset answer, set for the life of the guard; the answer before it comes back when
  // the guard goes.
  class [[nodiscard]] Answer {
   public:
    Answer(PresetFolderChooser& chooser, URL folder)
        : chooser_(chooser), previous_(std::exchange(chooser.preset_, std::move(folder))) {}
    ~Answer() { chooser_.preset_ = std::move(previous_); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

   private:
    PresetFolderChooser& chooser_;
    std::optional<URL> previous_;
  };

  Answer answerWith(URL folder) { return Answer(*this, std::move(folder)); }

 private:
  std::shared_ptr<FolderChoosing> interactive_;
  std::optional<URL> preset_;
};

}  // namespace tessary
