// QtFolderChooser: Qt's own dialog (not a platform one) so that the texts and the options
// behave the same on every desktop. Paths go back to bytes with QFile::encodeName.
#include "ui/qt_folder_chooser.h"

#include <QFile>
#include <QFileDialog>

namespace tessary {

std::optional<URL> QtFolderChooser::chooseFolder(const FolderChooserRequest& request) {
  const QString message = QString::fromStdString(translatedText(request.message, language_));
  QFileDialog dialog(parent_.data(), message);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::LookIn, message);
  dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(translatedText(request.prompt, language_)));
  if (request.startDirectory && request.startDirectory->isFileURL()) {
    dialog.setDirectory(QFile::decodeName(request.startDirectory->path().c_str()));
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.size() != 1) return std::nullopt;
  const QByteArray path = QFile::encodeName(chosen.front());
  if (!path.startsWith('/')) return std::nullopt;
  return URL::fileURL(std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
                      /*isDirectory=*/true);
}

}  // namespace tessary
