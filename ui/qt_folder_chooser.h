// The folder chooser as a modal QFileDialog in directory mode. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/folder_chooser.h"
#include "app/user_language.h"

namespace tessary {

class QtFolderChooser final : public FolderChoosing {
 public:
  // The dialog is centred over parent when it is given and still alive.
  // The texts are shown in language.
  explicit QtFolderChooser(Language language = Language::chinese, QWidget* parent = nullptr)
      : language_(language), parent_(parent) {}

  // Shows the request's message as the title and label, its prompt on the accepting
  // button, and opens in its start directory. Nothing when cancelled or when the dialog
  // returns anything but one absolute path.
  std::optional<URL> chooseFolder(const FolderChooserRequest& request) override;

 private:
  Language language_;
  QPointer<QWidget> parent_;
};

}  // namespace tessary
