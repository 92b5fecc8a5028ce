// The settings window's content: five grouped sections with every setting, the launch at
// login switch, the Desktop folder button with the granted folder's path and the last status
// message. Esc and Ctrl+W (the platform's Close keys) close the window. The view keeps no
// state of its own: it shows the controller's observable state, redraws after every change
// of it, and each control calls the controller's operation. Main thread.
#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "app/tessary_controller.h"
#include "app/user_language.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QSlider;
class QVBoxLayout;

namespace tessary {

// A slider's range in points; its positions are minimum, minimum + step, ..., maximum.
struct SpacingSliderRange {
  int minimum = 0;
  int maximum = 0;
  int step = 1;
};

inline constexpr SpacingSliderRange kGridSpacingSlider{112, 200, 4};
inline constexpr SpacingSliderRange kColumnSpacingSlider{100, 260, 4};

// The value text of a spacing: cut toward zero and formatted with "%lld"; a value beyond
// the range of long long (or infinite) shows as "∞" or "-∞", and NaN as "0". Pure.
std::string spacingValueText(double spacing);

// Where the slider stands for a stored spacing: the value rounded, kept within the range.
// Pure.
int sliderPosition(double spacing, SpacingSliderRange range);

// The step a slider position stands for: the nearest one; halfway between two steps, the
// one nearer to the current setting, so that one key press from an off-step value goes to
// the neighbouring step. Pure.
int snapToStep(int position, double current, SpacingSliderRange range);

class SettingsView final : public QWidget {
 public:
  // The view observes the controller until it is destroyed. The two row values, the status
  // message and desktopHint (what the running desktop needs so that it leaves the icons
  // alone, host::arrangementHint; none when empty) are shown in language; the other texts
  // are looked up as keys.
  explicit SettingsView(std::shared_ptr<TessaryController> controller,
                        Language language = Language::chinese, std::string desktopHint = {},
                        QWidget* parent = nullptr);
  ~SettingsView() override;

 private:
  void keyPressEvent(QKeyEvent* event) override;
  void build();
  // A value or message in the view's language.
  QString shown(std::string_view text) const;
  // The pinned items and the excluded patterns: each a short list with a field to add one
  // and a button to remove the selected ones.
  void buildHeldLists(QVBoxLayout* section);
  void scheduleRefresh();
  void refresh();
  void sliderMoved(QSlider* slider, int position, SpacingSliderRange range, double current,
                   void (TessaryController::*setter)(double));

  std::shared_ptr<TessaryController> controller_;
  Language language_;
  std::string desktopHint_;
  TessaryController::ObserverId observer_ = 0;
  bool refreshScheduled_ = false;

  QLabel* orderShown_ = nullptr;
  QLabel* flowShown_ = nullptr;
  QComboBox* sortKey_ = nullptr;
  QListWidget* pinnedItems_ = nullptr;
  QListWidget* excludedPatterns_ = nullptr;
  QLabel* pinProblem_ = nullptr;  // shown while the name to pin names no entry
  QComboBox* flow_ = nullptr;
  QComboBox* displays_ = nullptr;
  QCheckBox* fillGaps_ = nullptr;
  QSlider* gridSpacing_ = nullptr;
  QLabel* gridSpacingValue_ = nullptr;
  QSlider* columnSpacing_ = nullptr;
  QLabel* columnSpacingValue_ = nullptr;
  QCheckBox* arrangeMountedVolumes_ = nullptr;
  QCheckBox* automaticallyArrange_ = nullptr;
  QCheckBox* finderLayoutConfirmed_ = nullptr;
  QCheckBox* launchAtLogin_ = nullptr;
  QLabel* desktopFolder_ = nullptr;
  QLabel* statusMessage_ = nullptr;
};

}  // namespace tessary
