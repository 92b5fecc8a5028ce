// The main function of the ui test programs: GoogleTest inside a QApplication, so that
// widgets, timers and queued calls work (offscreen when QT_QPA_PLATFORM=offscreen).
#include <gmock/gmock.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Tests never need a display; a run from a desktop session stays off screen too.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
