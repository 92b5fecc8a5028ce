/*
 * Drives the settings window as a user would: a test sets preferences, login item and granted
 * folder on a fixture, builds a controller and a view from it, finds widgets by object name and
 * operates them, then reads the result from the controller, the stored preferences and the
 * widgets. Operations reach the controller at once, but the view redraws through the event loop,
 * so drainEvents has to run before a widget is checked for a redraw. Whole-form checks flatten the
 * layout into a list of tagged texts, and some tests pick rows by their index in it. The pure
 * spacing functions are tested without a view.
 */
#include "ui/settings_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTranslator>

#include "base/testing/temporary_directory.h"
#include "host/backend_choice.h"
#include "ui/tray_application.h"
#include "ui/testing/controller_fixture.h"
#include "ui/testing/qt_wait.h"

namespace tessary {
namespace {

using testing::drainEvents;

// Every text of the form in layout order, each with the kind of control that shows it.
std::vector<std::string> formTexts(const QLayout* layout) {
  // The walk is depth first, so a section's title comes directly before its contents. Line edits
  // and list widgets match no branch below and leave no entry, while hidden widgets are listed
  // like visible ones because the layout still holds them.
  std::vector<std::string> texts;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    // A nested layout adds no entry of its own; its texts join the list as if they stood directly
    // in the outer one.
    if (item->layout() != nullptr) {
      const auto inner = formTexts(item->layout());
      texts.insert(texts.end(), inner.begin(), inner.end());
      continue;
    }
    QWidget* widget = item->widget();
    // Spacers are layout items without a widget.
    if (widget == nullptr) continue;
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      texts.push_back("section:" + group->title().toStdString());
      // The group must have a layout: the recursion reads it without a null check.
      const auto inner = formTexts(group->layout());
      texts.insert(texts.end(), inner.begin(), inner.end());
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      texts.push_back("toggle:" + box->text().toStdString());
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      texts.push_back("button:" + button->text().toStdString());
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
      // Range and single step in one text: a slider from 112 to 200 in steps of 4 gives
      // "slider:112-200/4".
      texts.push_back("slider:" + std::to_string(slider->minimum()) + "-" +
                      std::to_string(slider->maximum()) + "/" +
                      std::to_string(slider->singleStep()));
    } else if (auto* choice = qobject_cast<QComboBox*>(widget)) {
      // Tells the current choice and the number of choices, not the other choices' texts.
      texts.push_back("choice:" + choice->currentText().toStdString() + " (of " +
                      std::to_string(choice->count()) + ")");
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      texts.push_back(label->text().toStdString());
    }
  }
  return texts;
}

// The controller is declared after the fixture and so is released before it. Views are local to
// the tests and share ownership of their controller.
class SettingsViewTest : public ::testing::Test {
 protected:
  // Each call makes a new controller from the same fixture and replaces the member. A view from an
  // earlier call keeps its own controller, so checks through the member then concern the newest
  // view.
  std::unique_ptr<SettingsView> makeView() {
    controller = fixture.makeController();
    return std::make_unique<SettingsView>(controller);
  }
  template <typename T>
  T* child(SettingsView& view, const char* name) {
    // Searches all descendants and needs both the object name and the type to match.
    T* found = view.findChild<T*>(QString::fromLatin1(name));
    // This records a failure but does not stop the test, so a caller that dereferences the result
    // crashes right after the message with the missing name.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::string valueText(SettingsView& view, const char* name) {
    return child<QLabel>(view, name)->text().toStdString();
  }

  testing::ControllerFixture fixture;
  std::shared_ptr<TessaryController> controller;
};

TEST_F(SettingsViewTest, ShowsEveryRowInOrderWithItsText) {
  auto view = makeView();
  // The view has not been shown yet, so the width must already be set by construction.
  EXPECT_EQ(view->width(), 440);
  // The order matters, not just the content. Other tests rely on index 2 being the shown order and
  // index 4 the shown direction, so a row inserted above them shifts those checks too.
  const std::vector<std::string> expected = {
      "section:排列",
      "顺序",
      "按加入日期（最早在右上）",
      "方向",
      "从右向左、从上向下",
      "toggle:删除文件后填补空位",
      "纵向间距",
      "slider:112-200/4",
      "112",
      "pt",
      "横向间距",
      "slider:100-260/4",
      "130",
      "pt",
      "横向间距过小时，较长的 Finder 文件名可能与相邻列重叠。",
      "toggle:把已挂载的磁盘一起排列",
      "打开 DMG 后出现的磁盘图标不在“桌面”文件夹里，Finder 会把它放在右上角，正好压住队列。开启后"
      "它会排到队列末尾，不再重叠；关闭则完全不碰磁盘图标。",
      "section:队列选项",
      "排序依据",
      "choice:按加入日期 (of 5)",
      "已挂载的磁盘在任何顺序下都排在最后；其余相同的按名称排列。",
      "起点和方向",
      "choice:从右上角开始，先向下，再向左 (of 8)",
      "固定位置的图标",
      "button:固定",
      "button:取消固定所选",
      "“桌面”文件夹中没有这个名称的项目。",  // hidden until a name names nothing
      "填写“桌面”文件夹中的名称（或用命令 tessary pin 路径）：整理时它留在原处，队列跳过它所在的空位。",
      "不整理的名称（例如 *.tmp）",
      "button:添加",
      "button:移除所选",
      "名称符合的图标整理时留在原处，不计入队列，队列也跳过它们所在的空位。",
      "section:显示器",
      "排列的显示器",
      "choice:仅主显示器 (of 2)",
      "每个显示器各排一队时，图标排在它所在的显示器上；不在任何显示器上的图标排入主显示器的队列。",
      "section:自动整理",
      "button:授权访问桌面文件夹",
      "",  // the granted folder: none
      "toggle:桌面内容变化后自动整理",
      "toggle:我已设置 Finder：排序方式 → 无，且未启用“使用堆栈”",
      "操作方法：在桌面空白处点右键 →“排序方式”→“无”；同一菜单中的“使用堆栈”不要勾选。此确认"
      "避免 Finder 自己重排图标，只影响主显示器。",
      // The simulated desktop needs nothing said of it.
      "section:通用",
      "toggle:开机自动启动",
      "section:",
      "准备就绪",
  };
  EXPECT_EQ(formTexts(view->layout()), expected);
}

TEST_F(SettingsViewTest, EmptyPreferencesShowTheDefaults) {
  // The launch at login switch takes its state from the login item, not from the preferences,
  // which stay empty here.
  fixture.loginItem->enabled = true;
  auto view = makeView();
  EXPECT_TRUE(child<QCheckBox>(*view, "fillGaps")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(*view, "arrangeMountedVolumes")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(*view, "automaticallyArrange")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(*view, "finderLayoutConfirmed")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(*view, "launchAtLogin")->isChecked());
  EXPECT_EQ(child<QSlider>(*view, "gridSpacing")->value(), 112);
  EXPECT_EQ(valueText(*view, "gridSpacingValue"), "112");
  EXPECT_EQ(valueText(*view, "columnSpacingValue"), "130");
  // No control may be greyed out, not even with no folder granted.
  for (QWidget* widget : view->findChildren<QWidget*>()) EXPECT_TRUE(widget->isEnabled());
}

TEST_F(SettingsViewTest, OutsideValuesShowTruncatedAndUnchanged) {
  // The label cuts 150.9 to "150"; rounding would give "151".
  fixture.preferences->setDouble("gridSpacing", 150.9);
  fixture.preferences->setDouble("columnSpacing", 300);
  auto view = makeView();
  EXPECT_EQ(valueText(*view, "gridSpacingValue"), "150");
  EXPECT_EQ(valueText(*view, "columnSpacingValue"), "300");
  // The handle stops at the slider's maximum of 260, while the label and the setting stay at 300.
  // Placing the handle during a redraw must therefore not count as a move by the user, or opening
  // the window would change the stored value.
  EXPECT_EQ(child<QSlider>(*view, "columnSpacing")->value(), 260);
  EXPECT_EQ(controller->settings().columnSpacing, 300);
}

TEST(SpacingValueTextTest, CutsTowardZeroAndSaysInfinityBeyondLongLong) {
  // 9.3e18 lies just above the largest long long, about 9.22e18. Converting such a double, or NaN,
  // to an integer is undefined in C++, so these cases have to be sorted out before the cast. -3.7
  // tells cutting toward zero (-3) from rounding down (-4).
  const std::pair<double, std::string> cases[] = {
      {112, "112"},     {150.9, "150"},   {199.999, "199"},   {-3.7, "-3"},
      {1e15, "1000000000000000"},         {9.3e18, "∞"},      {1e300, "∞"},
      {-1e300, "-∞"},   {std::numeric_limits<double>::infinity(), "∞"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(spacingValueText(value), text) << value;
}

TEST(SnapToStepTest, NearestStepAndTiesTowardTheCurrentValue) {
  struct Case {
    int position;
    double current;
    int step;
  };
  // The steps are 100, 104, ..., 128, 132, ..., 260. Position 134 is halfway between 132 and 136,
  // and with the setting at 130 the nearer one, 132, wins; 126 goes to 128 for the same reason.
  // Position 258 goes to 256 or 260 depending on the current value. 99 and 261 lie outside the
  // range and end at its limits.
  const Case cases[] = {
      {134, 130, 132}, {126, 130, 128}, {131, 130, 132}, {133, 132, 132},
      {135, 132, 136}, {99, 130, 100},  {261, 130, 260}, {258, 130, 256}, {258, 259, 260},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snapToStep(c.position, c.current, kColumnSpacingSlider), c.step) << c.position;
  }
  // NaN has no nearest position and falls to the minimum. 1e300 must be limited before it becomes
  // an int, because it does not fit one.
  EXPECT_EQ(sliderPosition(std::numeric_limits<double>::quiet_NaN(), kGridSpacingSlider), 112);
  EXPECT_EQ(sliderPosition(1e300, kGridSpacingSlider), 200);
}

TEST_F(SettingsViewTest, MovingASliderStoresAStepValue) {
  auto view = makeView();
  QSlider* column = child<QSlider>(*view, "columnSpacing");
  // The default 130 is between steps. One key press moves the handle to 134, halfway between 132
  // and 136, and the tie goes to 132, the step nearer to 130. Without that rule the press could
  // skip a step.
  column->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(controller->settings().columnSpacing, 132);
  // The value is stored as a double; std::get throws if the preference holds another type.
  EXPECT_EQ(std::get<double>(fixture.preferences->values.at("columnSpacing")), 132);
  // The setting has changed already, but the label follows with the scheduled redraw.
  drainEvents();
  EXPECT_EQ(valueText(*view, "columnSpacingValue"), "132");

  // A drag lands between steps; the handle and the setting go to the nearest step.
  column->setValue(141);
  // 141 is 1 above 140 and 3 below 144. The handle is checked without draining events, so it has
  // to snap during the move itself and not with the next redraw.
  EXPECT_EQ(controller->settings().columnSpacing, 140);
  EXPECT_EQ(column->value(), 140);
  QSlider* grid = child<QSlider>(*view, "gridSpacing");
  // A page step moves by a single step as well, from 112 to 116.
  grid->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(controller->settings().gridSpacing, 116);
  drainEvents();
  EXPECT_EQ(valueText(*view, "gridSpacingValue"), "116");
}

TEST_F(SettingsViewTest, RedrawsAfterTheControllerChangesAndTogglesCallIt) {
  auto view = makeView();
  controller->setFillGaps(false);
  controller->setGridSpacing(180);
  // Both changes above are made before the event loop runs, so the checks below cover several
  // changes shown by one pass of events.
  drainEvents();
  EXPECT_FALSE(child<QCheckBox>(*view, "fillGaps")->isChecked());
  EXPECT_EQ(child<QSlider>(*view, "gridSpacing")->value(), 180);
  EXPECT_EQ(valueText(*view, "gridSpacingValue"), "180");
  EXPECT_EQ(controller->settings().gridSpacing, 180) << "a redraw never writes back";

  // These clicks start from the defaults: the first two switches go from off to on, the third from
  // on to off.
  child<QCheckBox>(*view, "automaticallyArrange")->click();
  child<QCheckBox>(*view, "finderLayoutConfirmed")->click();
  child<QCheckBox>(*view, "arrangeMountedVolumes")->click();
  EXPECT_TRUE(controller->settings().automaticallyArrange);
  EXPECT_TRUE(controller->settings().finderLayoutConfirmed);
  EXPECT_FALSE(controller->settings().arrangeMountedVolumes);
  EXPECT_EQ(std::get<bool>(fixture.preferences->values.at("automaticallyArrange")), true);
}

TEST_F(SettingsViewTest, TheFlowChoiceStoresTheFlowAndFollowsTheController) {
  auto view = makeView();
  QComboBox* flow = child<QComboBox>(*view, "flow");
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user.
  // The signal is therefore emitted by hand on the next line. The index is the position in the
  // list, so reordering the choices breaks this pairing with the enum value.
  flow->setCurrentIndex(3);
  emit flow->activated(3);
  EXPECT_EQ(controller->settings().flow, QueueFlow::leftTopRightThenDown);
  EXPECT_EQ(std::get<std::string>(fixture.preferences->values.at("flow")), "leftTopRightThenDown");
  drainEvents();
  const std::vector<std::string> texts = formTexts(view->layout());
  // Index 4 is the direction row in the first section, not the combo box, which has an entry of
  // its own further down.
  EXPECT_EQ(texts[4], "从左上角开始，先向右，再向下");

  controller->setFlow(QueueFlow::rightBottomUpThenLeft);
  drainEvents();
  EXPECT_EQ(flow->currentIndex(), 4);
  EXPECT_EQ(controller->settings().flow, QueueFlow::rightBottomUpThenLeft)
      << "a redraw never writes back";
  controller->setFlow(QueueFlow::rightTopDownThenLeft);
  drainEvents();
  // For the default flow the row has a wording of its own, different from the text of the matching
  // choice in the combo box.
  EXPECT_EQ(formTexts(view->layout())[4], "从右向左、从上向下");
}

TEST_F(SettingsViewTest, TheDisplaysChoiceStoresItAndFollowsTheController) {
  auto view = makeView();
  QComboBox* displays = child<QComboBox>(*view, "displays");
  // Stops the test here if the second choice is missing, since the lines below use index 1.
  ASSERT_EQ(displays->count(), 2);
  EXPECT_EQ(displays->itemText(1).toStdString(), "每个显示器各排一队");
  displays->setCurrentIndex(1);
  // Stands for the user's choice; setCurrentIndex alone does not emit this signal.
  emit displays->activated(1);
  EXPECT_EQ(controller->settings().displays, DisplayQueues::each);
  EXPECT_EQ(std::get<std::string>(fixture.preferences->values.at("displays")), "each");

  controller->setDisplays(DisplayQueues::primary);
  drainEvents();
  EXPECT_EQ(displays->currentIndex(), 0);
  EXPECT_EQ(controller->settings().displays, DisplayQueues::primary)
      << "a redraw never writes back";
}

TEST_F(SettingsViewTest, TheOrderChoiceStoresTheOrderAndTheRowShowsIt) {
  auto view = makeView();
  QComboBox* order = child<QComboBox>(*view, "sortKey");
  // Position 3 in the list has to be the modification date; the check below ties the index to the
  // enum value.
  order->setCurrentIndex(3);
  emit order->activated(3);
  EXPECT_EQ(controller->settings().sortKey, SortKey::dateModified);
  EXPECT_EQ(std::get<std::string>(fixture.preferences->values.at("sortKey")), "dateModified");
  drainEvents();
  EXPECT_EQ(formTexts(view->layout())[2], "按修改日期");
  controller->setSortKey(SortKey::dateAdded);
  drainEvents();
  EXPECT_EQ(order->currentIndex(), 0);
  EXPECT_EQ(formTexts(view->layout())[2], "按加入日期（最早在右上）");
  // The order row depends on the flow too: its remark about the earliest icon holds for a queue
  // that starts at the top right. A change of flow has to redraw this row as well as the direction
  // row.
  controller->setFlow(QueueFlow::leftTopDownThenRight);
  drainEvents();
  EXPECT_EQ(formTexts(view->layout())[2], "按加入日期") << "the corner is no longer the top right";
}

TEST_F(SettingsViewTest, TheListsShowThePinsAndPatternsAndChangeThem) {
  // The list is kept as a JSON array in a single string preference.
  fixture.preferences->setString("pinnedItems", R"(["a", "b", "c"])");
  const tessary::testing::TemporaryDirectory desktop;
  desktop.write("new.txt", "x");
  auto view = makeView();
  QListWidget* pinned = child<QListWidget>(*view, "pinnedItems");
  ASSERT_EQ(pinned->count(), 3);
  // The first and last of three rows are selected. Removing by index one after the other would go
  // wrong here, as taking out row 0 moves "c" from index 2 to 1; "b" alone must remain.
  pinned->item(0)->setSelected(true);
  pinned->item(2)->setSelected(true);
  child<QPushButton>(*view, "pinnedItemsRemove")->click();
  EXPECT_EQ(controller->settings().pinnedItems, std::vector<std::string>{"b"});
  drainEvents();
  EXPECT_EQ(pinned->count(), 1);

  // Only a name of an entry of the granted folder is pinned.
  QLineEdit* name = child<QLineEdit>(*view, "pinnedItemsField");
  QLabel* problem = child<QLabel>(*view, "pinProblem");
  // The file exists in the temporary folder, but that folder is not granted yet, so the name
  // cannot be confirmed and nothing is pinned.
  name->setText(QStringLiteral("new.txt"));
  child<QPushButton>(*view, "pinnedItemsAdd")->click();
  EXPECT_EQ(controller->settings().pinnedItems, std::vector<std::string>{"b"}) << "not granted";
  // isHidden tells whether the label itself was hidden. isVisible would be false in any case,
  // because the view is never shown in this test.
  EXPECT_FALSE(problem->isHidden());
  fixture.grantedFolder = URL::fileURL(desktop.path().string(), true);
  // The assignment destroys the first view and its widgets, so the pointers into it are no longer
  // valid and the field and label are looked up again. The pin "b" carries over through the
  // fixture's preferences.
  view = makeView();
  name = child<QLineEdit>(*view, "pinnedItemsField");
  problem = child<QLabel>(*view, "pinProblem");
  // A name without an entry, a path that leads out of the folder and an empty text are each
  // refused with the message.
  for (const char* missing : {"missing.txt", "../new.txt", ""}) {
    name->setText(QString::fromUtf8(missing));
    child<QPushButton>(*view, "pinnedItemsAdd")->click();
    EXPECT_FALSE(problem->isHidden()) << missing;
  }
  // The spaces around the name are trimmed before it is looked up and stored. On success the new
  // pin goes to the end of the list, the message disappears and the field is emptied for the next
  // name.
  name->setText(QStringLiteral(" new.txt "));
  child<QPushButton>(*view, "pinnedItemsAdd")->click();
  EXPECT_TRUE(problem->isHidden());
  EXPECT_EQ(controller->settings().pinnedItems, (std::vector<std::string>{"b", "new.txt"}));
  EXPECT_TRUE(name->text().isEmpty());

  QLineEdit* pattern = child<QLineEdit>(*view, "excludedPatternsField");
  pattern->setText(QStringLiteral(" *.tmp "));
  // Enter in the field adds the pattern just as the button does, and the pattern is trimmed like a
  // name.
  emit pattern->returnPressed();
  // A duplicate, a pattern with a slash and an empty text leave the list as it was.
  for (const char* refused : {"*.tmp", "a/*", ""}) {
    pattern->setText(QString::fromUtf8(refused));
    child<QPushButton>(*view, "excludedPatternsAdd")->click();
  }
  EXPECT_EQ(controller->settings().excludedPatterns, std::vector<std::string>{"*.tmp"});
  // The list widget gets its row from the redraw; without draining events there would be no item
  // to select below.
  drainEvents();
  QListWidget* patterns = child<QListWidget>(*view, "excludedPatterns");
  ASSERT_EQ(patterns->count(), 1);
  patterns->item(0)->setSelected(true);
  child<QPushButton>(*view, "excludedPatternsRemove")->click();
  EXPECT_TRUE(controller->settings().excludedPatterns.empty());
}

TEST_F(SettingsViewTest, FailedLaunchAtLoginShowsTheStateReadBackAndTheMessage) {
  fixture.loginItem->fails = true;
  auto view = makeView();
  QCheckBox* toggle = child<QCheckBox>(*view, "launchAtLogin");
  // The click checks the box at once, before the outcome is known. After the failure the redraw
  // has to put it back to the state read from the login item.
  toggle->click();
  drainEvents();
  EXPECT_FALSE(toggle->isChecked());
  const std::string message = valueText(*view, "statusMessage");
  // rfind with position 0 matches at the very start. The reason after the prefix may vary, so the
  // next check asks just that there is one.
  EXPECT_EQ(message.rfind("无法修改开机启动设置：", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("无法修改开机启动设置：").size());

  // The same view has to recover: a second click after a failure works and replaces the message.
  fixture.loginItem->fails = false;
  toggle->click();
  drainEvents();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(valueText(*view, "statusMessage"), "已设置开机自动启动");
}

// Answers each lookup with the source text behind "T:", so a text that went through translation
// can be told from one that was shown directly.
class MarkingTranslator final : public QTranslator {
 public:
  QString translate(const char*, const char* source, const char*, int) const override {
    return QStringLiteral("T:") + QString::fromUtf8(source);
  }
  // A translator with no loaded data reports itself as empty, and Qt may then skip it; this one
  // computes its answers and has to say that it holds some.
  bool isEmpty() const override { return false; }
};

TEST_F(SettingsViewTest, LabelsAreLookedUpButValuesAndStatusAreNot) {
  MarkingTranslator translator;
  QCoreApplication::installTranslator(&translator);
  auto view = makeView();
  // The translator is in place just while the view is built, so the labels must be looked up
  // during construction.
  QCoreApplication::removeTranslator(&translator);
  const std::vector<std::string> texts = formTexts(view->layout());
  for (const std::string& text : texts) {
    // These are the values, the unit, the status, the slider entries and the group with an empty
    // title. Adding a row that shows a value rather than a label means extending this list.
    const bool verbatim = text == "按加入日期（最早在右上）" || text == "从右向左、从上向下" ||
                          text == "准备就绪" || text == "112" || text == "130" ||
                          text == "pt" || text.empty() ||
                          text.rfind("slider:", 0) == 0 || text == "section:";
    // Checks both directions at once: a label without the mark fails, and so does a value with it.
    // The mark is searched anywhere in the text because formTexts puts the kind, such as
    // "toggle:", in front.
    EXPECT_EQ(text.find("T:") != std::string::npos, !verbatim) << text;
  }
}

TEST_F(SettingsViewTest, ShowsTheGrantedFolderBesideItsButton) {
  const std::string folder = "/home/someone/Desktop";
  fixture.grantedFolder = URL::fileURL(folder, true);
  auto view = makeView();
  EXPECT_EQ(valueText(*view, "desktopFolder"), folder);
  EXPECT_EQ(child<QLabel>(*view, "desktopFolder")->toolTip().toStdString(), folder);

  // A path too long for the row is cut in its middle; the tooltip has all of it.
  const std::string deep = "/home/someone/" + std::string(300, 'x') + "/Desktop";
  fixture.grantedFolder = URL::fileURL(deep, true);
  // The first view stays alive beside this one, each with its own controller.
  auto deepView = makeView();
  const std::string shown = valueText(*deepView, "desktopFolder");
  // Both ends must survive the cut, since the start and the last folder name are what identify the
  // path.
  EXPECT_LT(shown.size(), deep.size());
  EXPECT_TRUE(shown.starts_with("/home/")) << shown;
  EXPECT_TRUE(shown.ends_with("/Desktop")) << shown;
  EXPECT_EQ(child<QLabel>(*deepView, "desktopFolder")->toolTip().toStdString(), deep);
}

TEST_F(SettingsViewTest, EscapeAndControlWCloseTheWindowFromAnyControl) {
  auto view = makeView();
  // The last two rows guard the modifiers: W alone and Ctrl+Shift+W must not close the window, so
  // Ctrl has to be the one modifier held.
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
  } cases[] = {
      {"Esc", Qt::Key_Escape, Qt::NoModifier, true},
      {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true},
      {"W", Qt::Key_W, Qt::NoModifier, false},
      {"Ctrl+Shift+W", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
  };
  for (const auto& c : cases) {
    for (const char* focused : {"gridSpacing", "fillGaps", "authorizeDesktopFolder"}) {
      // Closing hides the view without destroying it, so the same one is shown again for the next
      // round.
      view->show();
      drainEvents();
      QWidget* control = child<QWidget>(*view, focused);
      QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
      // The event goes straight to the control, without needing real keyboard focus. A control
      // that ignores the key lets Qt pass it on to its parents, which is how it reaches the view's
      // keyPressEvent.
      QCoreApplication::sendEvent(control, &press);
      drainEvents();
      EXPECT_EQ(view->isVisible(), !c.closes) << c.name << " on " << focused;
    }
  }
}

TEST_F(SettingsViewTest, TheRunningDesktopsHintStandsBeneathTheConfirmation) {
  controller = fixture.makeController();
  const std::string hint(host::arrangementHint(host::DesktopBackend::nemo));
  for (const Language language : {Language::chinese, Language::english}) {
    SettingsView view(controller, language, hint);
    const std::vector<std::string> texts = formTexts(view.layout());
    // No translator is installed here, so the labels stay as written in both rounds, and "Finder"
    // picks out the confirmation among the switches. The hint follows the language argument
    // instead.
    const auto confirmation = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.starts_with("toggle:") && t.find("Finder") != std::string::npos;
    });
    if (language == Language::chinese) {
      ASSERT_NE(confirmation, texts.end());
      // Makes the access two entries further on valid: the switch, its note and the hint need
      // three entries up to the end.
      ASSERT_GE(texts.end() - confirmation, 3);
      EXPECT_EQ(*(confirmation + 2), hint);  // after the confirmation's own note
    } else {
      EXPECT_NE(std::find(texts.begin(), texts.end(),
                          "Cinnamon (Nemo): right-click the desktop and turn off “Auto-arrange”."),
                texts.end());
    }
  }
}

// Whether text holds a character of the CJK blocks or their full-width punctuation.
bool holdsChinese(const std::string& text) {
  for (const QChar c : QString::fromStdString(text)) {
    // The first range starts with the ideographic punctuation, such as "。" at U+3002, and the
    // second holds full-width forms such as "：" at U+FF1A. Curly quotes at U+201C and U+201D are
    // in neither, so English texts may use them.
    if ((c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) || c.unicode() >= 0xFF00) return true;
  }
  return false;
}

TEST_F(SettingsViewTest, InEnglishEveryTextIsEnglishAndInChineseAsWritten) {
  for (const Language language : {Language::english, Language::chinese}) {
    QTranslator translator;
    installTranslations(translator, language);
    // Without this check a missing translation file would show up as a long row of failures on the
    // texts below.
    EXPECT_FALSE(translator.isEmpty()) << "the built translations were not found";
    controller = fixture.makeController();
    SettingsView view(controller, language);
    controller->arrangeNow();  // not granted: a message of its own
    // The redraw with the new message has to happen while the translator is still installed, so
    // that the texts read below come from one language.
    drainEvents();
    QCoreApplication::removeTranslator(&translator);
    const std::vector<std::string> texts = formTexts(view.layout());
    if (language == Language::chinese) {
      EXPECT_EQ(texts.front(), "section:排列");
      // The status message is the last entry of the form, so back() reads the answer to
      // arrangeNow.
      EXPECT_EQ(texts.back(), "请先在设置中授权访问桌面文件夹。");
      EXPECT_EQ(view.windowTitle().toStdString(), "Tessary 设置");
      continue;
    }
    // This covers the shown values and the current choices as well as the labels, so a new text
    // without an English translation fails here.
    for (const std::string& text : texts) EXPECT_FALSE(holdsChinese(text)) << text;
    EXPECT_EQ(texts.back(), "Grant access to the Desktop folder in the settings first.");
    EXPECT_EQ(view.windowTitle().toStdString(), "Tessary Settings");
  }
}

}  // namespace
}  // namespace tessary
