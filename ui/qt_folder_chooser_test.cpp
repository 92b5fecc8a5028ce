/*
 * Drives the modal folder dialog from inside its own event loop, since chooseFolder blocks until
 * the dialog closes. A script is queued first, then chooseFolder opens the dialog, and the script
 * records what is shown and accepts or rejects it. The assertions run after chooseFolder has
 * returned.
 */
#include "ui/qt_folder_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

namespace tessary {
namespace {

// Acts on the dialog once it is open: records what it shows, then picks or cancels.
struct DialogScript {
  QString title, accept;
  QFileDialog::FileMode mode{};
  bool dirsOnly = false;
  QString directory;

  // Call this before chooseFolder; the script must outlive the timer, which holds a pointer to it.
  void runWhenOpen(const std::function<void(QFileDialog&)>& finish) {
    QTimer::singleShot(0, [this, finish] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // The timer can fire before the dialog is the active modal widget, so it queues itself again
      // until it is.
      if (dialog == nullptr) return runWhenOpen(finish);
      title = dialog->windowTitle();
      accept = dialog->labelText(QFileDialog::Accept);
      mode = dialog->fileMode();
      dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
      directory = dialog->directory().absolutePath();
      // Runs last because it closes the dialog, whose state has been copied by then.
      finish(*dialog);
    });
  }
};

TEST(QtFolderChooserTest, ShowsTheRequestAndReturnsTheChosenFolder) {
  QTemporaryDir home;
  const QString desktop = home.filePath("桌面");
  ASSERT_TRUE(QDir().mkpath(desktop));
  const FolderChooserRequest request{"请选择你的桌面文件夹", "授权访问",
                                     URL::fileURL(home.path().toStdString(), true)};
  DialogScript script;
  script.runWhenOpen([&](QFileDialog& dialog) {
    dialog.selectFile(desktop);
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's own version.
    static_cast<QDialog&>(dialog).accept();
  });
  QtFolderChooser chooser;
  const std::optional<URL> chosen = chooser.chooseFolder(request);
  EXPECT_EQ(script.title, QStringLiteral("请选择你的桌面文件夹"));
  EXPECT_EQ(script.accept, QStringLiteral("授权访问"));
  EXPECT_EQ(script.mode, QFileDialog::Directory);
  EXPECT_TRUE(script.dirsOnly);
  EXPECT_EQ(script.directory, QDir(home.path()).absolutePath());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path(), desktop.toStdString());
  EXPECT_TRUE(chosen->hasDirectoryPath());
}

TEST(QtFolderChooserTest, CancellingGivesNothing) {
  DialogScript script;
  script.runWhenOpen([](QFileDialog& dialog) { dialog.reject(); });
  QtFolderChooser chooser;
  // With no start directory the dialog's default is kept, and rejecting it yields nullopt.
  EXPECT_EQ(chooser.chooseFolder({"m", "p", std::nullopt}), std::nullopt);
}

}  // namespace
}  // namespace tessary
