// SettingsView. Observers are told before a value is written, so a change only schedules
// one redraw on a later turn of the event loop (several changes in one turn share it), which
// then reads the values written. Checkboxes act on `clicked` (user input only); the sliders'
// signals are blocked while the view redraws, so a redraw never calls back into the
// controller.
#include "ui/settings_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/status_texts.h"
#include "core/held_items.h"
#include "core/layout_coordinator.h"
#include "core/queue_options.h"

namespace tessary {
namespace {

// The translation context. It must equal the context in each QT_TRANSLATE_NOOP below, or
// translate() finds no entry and returns the source text.
constexpr const char* kContext = "SettingsView";
constexpr int kWidthPoints = 440;
// The fixed width of a value label, so that a slider keeps its length when its value gains or
// loses a digit.
constexpr int kValueFramePoints = 32;
// The spacings are in desktop points, as every position is.
constexpr const char* kSpacingUnit = "pt";
constexpr double kNoteFontScale = 0.85;

QString text(const char* key) { return QCoreApplication::translate(kContext, key); }

// The format is set because a QLabel otherwise guesses it, and a file name or message that looks
// like markup would be drawn as rich text. The label has no parent until a layout takes it.
QLabel* plainLabel(const QString& content) {
  auto* label = new QLabel(content);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A note: smaller font, the secondary text colour, wrapped.
QLabel* noteLabel(const QString& content) {
  QLabel* label = plainLabel(content);
  QFont font = label->font();
  // A font of 10 points becomes 8.5.
  font.setPointSizeF(font.pointSizeF() * kNoteFontScale);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

// The widget's font when its digits all have the same advance, else the system's fixed font
// at the same size.
QFont tabularDigitsFont(const QFont& font) {
  // Measures 1 to 9 against 0; one digit of another width is enough to choose the fixed font. With
  // equal widths the value does not shift sideways while its slider moves.
  const QFontMetricsF metrics(font);
  const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) {
      QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      fixed.setPointSizeF(font.pointSizeF());
      return fixed;
    }
  }
  return font;
}

// Returns the label that shows the value.
QLabel* readOnlyRow(QVBoxLayout* section, const QString& title, const QString& value) {
  auto* row = new QHBoxLayout;
  row->addWidget(plainLabel(title));
  // The stretch takes the free width, which puts the value at the trailing edge.
  row->addStretch();
  QLabel* shown = plainLabel(value);
  shown->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(shown);
  section->addLayout(row);
  return shown;
}

// Leaves the box unchecked and unconnected: refresh() sets its state, and build() connects it.
QCheckBox* toggle(QVBoxLayout* section, const char* name, const QString& label) {
  auto* box = new QCheckBox(label);
  box->setObjectName(QString::fromLatin1(name));
  section->addWidget(box);
  return box;
}

// The choices of the order, in the order of kAllSortKeys.
QString sortKeyText(SortKey key) {
  // There is no default case, so a compiler can warn about a key that has no text here. The empty
  // string after the switch is only for a value outside the enumeration.
  switch (key) {
    case SortKey::dateAdded: return text(QT_TRANSLATE_NOOP("SettingsView", "按加入日期"));
    case SortKey::name: return text(QT_TRANSLATE_NOOP("SettingsView", "按名称"));
    case SortKey::kind: return text(QT_TRANSLATE_NOOP("SettingsView", "按类型"));
    case SortKey::dateModified: return text(QT_TRANSLATE_NOOP("SettingsView", "按修改日期"));
    case SortKey::size: return text(QT_TRANSLATE_NOOP("SettingsView", "按大小"));
  }
  return {};
}

// The index of value in choices.
template <typename Choice, std::size_t count>
int indexOf(const std::array<Choice, count>& choices, Choice value) {
  // The third choice gives 2. A value that is not among the choices gives count, one past the last
  // index, which no item of the combo box has.
  return static_cast<int>(std::find(choices.begin(), choices.end(), value) - choices.begin());
}

// The choices of the start corner and direction, in the order of kAllQueueFlows.
QString flowText(QueueFlow flow) {
  switch (flow) {
    case QueueFlow::rightTopDownThenLeft:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从右上角开始，先向下，再向左"));
    case QueueFlow::rightTopLeftThenDown:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从右上角开始，先向左，再向下"));
    case QueueFlow::leftTopDownThenRight:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从左上角开始，先向下，再向右"));
    case QueueFlow::leftTopRightThenDown:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从左上角开始，先向右，再向下"));
    case QueueFlow::rightBottomUpThenLeft:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从右下角开始，先向上，再向左"));
    case QueueFlow::rightBottomLeftThenUp:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从右下角开始，先向左，再向上"));
    case QueueFlow::leftBottomUpThenRight:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从左下角开始，先向上，再向右"));
    case QueueFlow::leftBottomRightThenUp:
      return text(QT_TRANSLATE_NOOP("SettingsView", "从左下角开始，先向右，再向上"));
  }
  return {};
}

// The choices of the displays that hold a queue, in the order of kAllDisplayQueues.
QString displaysText(DisplayQueues displays) {
  switch (displays) {
    case DisplayQueues::primary: return text(QT_TRANSLATE_NOOP("SettingsView", "仅主显示器"));
    case DisplayQueues::each: return text(QT_TRANSLATE_NOOP("SettingsView", "每个显示器各排一队"));
  }
  return {};
}

// A labelled choice; each item carries its index in the list of choices.
QComboBox* choiceRow(QVBoxLayout* section, const char* name, const QString& label,
                     const QStringList& choices) {
  auto* row = new QHBoxLayout;
  row->addWidget(plainLabel(label));
  auto* box = new QComboBox;
  box->setObjectName(QString::fromLatin1(name));
  // Item i must stand for element i of the matching kAll array: refresh() selects by that index
  // and the activated handlers in build() turn it back into a value. Callers therefore fill
  // choices by looping over the array.
  box->addItems(choices);
  row->addWidget(box, 1);
  section->addLayout(row);
  return box;
}

// The group owns the returned layout, and form takes the group, so callers only add to the result.
// An empty title gives a frame without a heading.
QVBoxLayout* addSection(QVBoxLayout* form, const QString& title) {
  auto* group = new QGroupBox(title);
  auto* layout = new QVBoxLayout(group);
  form->addWidget(group);
  return layout;
}

}  // namespace

// Cuts the fraction off instead of rounding: 171.9 shows as 171 and -0.5 as 0. NaN and values
// beyond the limits, infinities included, are handled first, because converting them to long long
// is undefined.
std::string spacingValueText(double spacing) {
  if (std::isnan(spacing)) return "0";
  // 2^63: the first value that does not fit a long long.
  constexpr double kLimit = 9223372036854775808.0;
  if (spacing >= kLimit) return "∞";
  if (spacing <= -kLimit) return "-∞";
  // The longest result has 20 characters, a sign and 19 digits, plus the terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(std::trunc(spacing)));
  return buffer;
}

int sliderPosition(double spacing, SpacingSliderRange range) {
  // Both tests are negated comparisons. A comparison with NaN is false, so NaN ends here and gives
  // the minimum; infinities end at the nearer limit.
  if (!(spacing > range.minimum)) return range.minimum;
  if (!(spacing < range.maximum)) return range.maximum;
  // The value now lies strictly inside the range, so it fits an int. Halves round away from zero:
  // 12.5 gives 13.
  return static_cast<int>(std::lround(spacing));
}

// Moves position to the nearest step, counted from the minimum. With a range of 10 to 35 in steps
// of 10, 23 lies between 20 and 30 and gives 20, while 27 gives 30. A position already on a step
// comes back unchanged, which sliderMoved() relies on to finish. range.step must not be zero,
// since it is a divisor.
int snapToStep(int position, double current, SpacingSliderRange range) {
  if (position <= range.minimum) return range.minimum;
  if (position >= range.maximum) return range.maximum;
  const int lower = range.minimum + (position - range.minimum) / range.step * range.step;
  // The last step is shorter when the range is not a whole number of steps: from 10 to 35 by 10,
  // position 33 lies between 30 and 35 and gives 35.
  const int upper = std::min(lower + range.step, range.maximum);
  const int below = position - lower;
  const int above = upper - position;
  if (below != above) return below < above ? lower : upper;
  // Halfway, the side of the current value wins: at 25, between 20 and 30, a current value of 30
  // gives 30 and one of 20 gives 20.
  return current > position ? upper : lower;
}

SettingsView::SettingsView(std::shared_ptr<TessaryController> controller, Language language,
                           std::string desktopHint, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      language_(language),
      desktopHint_(std::move(desktopHint)) {
  // build() comes first because refresh() writes to the widgets it makes. The first refresh() is a
  // direct call, so the view has its values before it is first shown.
  build();
  observer_ = controller_->addObserver([this](ObservedProperty) { scheduleRefresh(); });
  refresh();
}

// The observer captures this, so it must be gone before the view is. A redraw still queued then is
// dropped by Qt together with its receiver.
SettingsView::~SettingsView() { controller_->removeObserver(observer_); }

// For texts that come from outside this view, such as status messages and the desktop hint. The
// view's own labels go through the free function text(), which the parameter hides here.
QString SettingsView::shown(std::string_view text) const {
  return QString::fromStdString(translatedText(text, language_));
}

// Makes the widgets section by section, from top to bottom of the window, and connects them last.
// The order matters for the sliders: setRange() can move a slider from its initial 0 to the
// minimum and emit valueChanged, which must not reach the controller as if the user had chosen it.
void SettingsView::build() {
  setWindowTitle(text(QT_TRANSLATE_NOOP("SettingsView", "Tessary 设置")));
  setFixedWidth(kWidthPoints);
  auto* form = new QVBoxLayout(this);

  QVBoxLayout* arrange = addSection(form, text(QT_TRANSLATE_NOOP("SettingsView", "排列")));
  orderShown_ = readOnlyRow(arrange, text(QT_TRANSLATE_NOOP("SettingsView", "顺序")),
                            shown(status_text::orderValue));
  flowShown_ = readOnlyRow(arrange, text(QT_TRANSLATE_NOOP("SettingsView", "方向")),
                           shown(status_text::directionValue));
  fillGaps_ = toggle(arrange, "fillGaps", text(QT_TRANSLATE_NOOP("SettingsView", "删除文件后填补空位")));

  // Builds one spacing row, returns the slider and hands the value label back through valueText.
  // The object names derive from name: gridSpacing also gives gridSpacingValue and
  // gridSpacingUnit.
  const auto sliderRow = [&](const char* name, const QString& label, SpacingSliderRange range,
                             QLabel*& valueText) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(label), 0, Qt::AlignVCenter);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(range.minimum, range.maximum);
    // Arrow keys and Page Up or Down move by a whole step. A drag can stop at any integer, which
    // sliderMoved() then snaps.
    slider->setSingleStep(range.step);
    slider->setPageStep(range.step);
    slider->setTickPosition(QSlider::NoTicks);
    row->addWidget(slider, 1, Qt::AlignVCenter);
    // Empty until refresh() writes the stored spacing.
    valueText = plainLabel(QString());
    valueText->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
    valueText->setFont(tabularDigitsFont(valueText->font()));
    valueText->setFixedWidth(kValueFramePoints);
    valueText->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(valueText, 0, Qt::AlignVCenter);
    QLabel* unit = plainLabel(QString::fromLatin1(kSpacingUnit));
    unit->setObjectName(QString::fromLatin1(name) + QStringLiteral("Unit"));
    unit->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(unit, 0, Qt::AlignVCenter);
    arrange->addLayout(row);
    return slider;
  };
  gridSpacing_ = sliderRow("gridSpacing", text(QT_TRANSLATE_NOOP("SettingsView", "纵向间距")),
                           kGridSpacingSlider, gridSpacingValue_);
  columnSpacing_ = sliderRow("columnSpacing", text(QT_TRANSLATE_NOOP("SettingsView", "横向间距")),
                             kColumnSpacingSlider, columnSpacingValue_);
  arrange->addWidget(noteLabel(text(QT_TRANSLATE_NOOP(
      "SettingsView", "横向间距过小时，较长的 Finder 文件名可能与相邻列重叠。"))));
  arrangeMountedVolumes_ = toggle(arrange, "arrangeMountedVolumes",
                                  text(QT_TRANSLATE_NOOP("SettingsView", "把已挂载的磁盘一起排列")));
  arrange->addWidget(noteLabel(text(QT_TRANSLATE_NOOP(
      "SettingsView",
      "打开 DMG 后出现的磁盘图标不在“桌面”文件夹里，Finder 会把它放在右上角，正好压住队列。"
      "开启后它会排到队列末尾，不再重叠；关闭则完全不碰磁盘图标。"))));

  QVBoxLayout* queue = addSection(form, text(QT_TRANSLATE_NOOP("SettingsView", "队列选项")));
  QStringList orders;
  for (const SortKey key : kAllSortKeys) orders.append(sortKeyText(key));
  sortKey_ = choiceRow(queue, "sortKey", text(QT_TRANSLATE_NOOP("SettingsView", "排序依据")), orders);
  queue->addWidget(noteLabel(text(QT_TRANSLATE_NOOP(
      "SettingsView", "已挂载的磁盘在任何顺序下都排在最后；其余相同的按名称排列。"))));
  QStringList flows;
  for (const QueueFlow flow : kAllQueueFlows) flows.append(flowText(flow));
  flow_ = choiceRow(queue, "flow", text(QT_TRANSLATE_NOOP("SettingsView", "起点和方向")), flows);

  // Adds its rows to the same section, so the place of this call decides where they appear.
  buildHeldLists(queue);

  QVBoxLayout* screens = addSection(form, text(QT_TRANSLATE_NOOP("SettingsView", "显示器")));
  QStringList displayChoices;
  for (const DisplayQueues displays : kAllDisplayQueues) displayChoices.append(displaysText(displays));
  displays_ = choiceRow(screens, "displays", text(QT_TRANSLATE_NOOP("SettingsView", "排列的显示器")),
                        displayChoices);
  screens->addWidget(noteLabel(text(QT_TRANSLATE_NOOP(
      "SettingsView",
      "每个显示器各排一队时，图标排在它所在的显示器上；不在任何显示器上的图标排入主显示器的队列。"))));

  QVBoxLayout* automatic = addSection(form, text(QT_TRANSLATE_NOOP("SettingsView", "自动整理")));
  auto* authorize = new QPushButton(text(QT_TRANSLATE_NOOP("SettingsView", "授权访问桌面文件夹")));
  authorize->setObjectName(QStringLiteral("authorizeDesktopFolder"));
  authorize->setAutoDefault(false);
  auto* grantRow = new QHBoxLayout;
  grantRow->addWidget(authorize, 0, Qt::AlignVCenter);
  // The granted folder, when there is one; the whole path in the tooltip when it is cut.
  desktopFolder_ = plainLabel(QString());
  desktopFolder_->setObjectName(QStringLiteral("desktopFolder"));
  desktopFolder_->setForegroundRole(QPalette::PlaceholderText);
  desktopFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Ignored keeps the text out of the width calculation, so a long path cannot ask for more room
  // than the window has. The label takes what the button leaves over.
  desktopFolder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  grantRow->addWidget(desktopFolder_, 1, Qt::AlignVCenter);
  automatic->addLayout(grantRow);
  automaticallyArrange_ = toggle(automatic, "automaticallyArrange",
                                 text(QT_TRANSLATE_NOOP("SettingsView", "桌面内容变化后自动整理")));
  finderLayoutConfirmed_ =
      toggle(automatic, "finderLayoutConfirmed",
             text(QT_TRANSLATE_NOOP("SettingsView",
                                    "我已设置 Finder：排序方式 → 无，且未启用“使用堆栈”")));
  automatic->addWidget(noteLabel(text(QT_TRANSLATE_NOOP(
      "SettingsView",
      "操作方法：在桌面空白处点右键 →“排序方式”→“无”；同一菜单中的“使用堆栈”不要勾选。"
      "此确认避免 Finder 自己重排图标，只影响主显示器。"))));
  // What the running desktop needs, beneath the confirmation; nothing for one that needs
  // nothing said.
  if (!desktopHint_.empty()) {
    QLabel* hint = noteLabel(shown(desktopHint_));
    hint->setObjectName(QStringLiteral("desktopHint"));
    automatic->addWidget(hint);
  }

  QVBoxLayout* general = addSection(form, text(QT_TRANSLATE_NOOP("SettingsView", "通用")));
  launchAtLogin_ = toggle(general, "launchAtLogin", text(QT_TRANSLATE_NOOP("SettingsView", "开机自动启动")));

  QVBoxLayout* status = addSection(form, QString());
  statusMessage_ = noteLabel(QString());
  statusMessage_->setObjectName(QStringLiteral("statusMessage"));
  statusMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status->addWidget(statusMessage_);

  // The handlers hold a plain pointer; controller_ shares ownership and so keeps the controller
  // alive as long as the view.
  TessaryController* controller = controller_.get();
  connect(fillGaps_, &QCheckBox::clicked, this, [controller](bool on) { controller->setFillGaps(on); });
  connect(arrangeMountedVolumes_, &QCheckBox::clicked, this,
          [controller](bool on) { controller->setArrangeMountedVolumes(on); });
  connect(automaticallyArrange_, &QCheckBox::clicked, this,
          [controller](bool on) { controller->setAutomaticallyArrange(on); });
  connect(finderLayoutConfirmed_, &QCheckBox::clicked, this,
          [controller](bool on) { controller->setFinderLayoutConfirmed(on); });
  connect(launchAtLogin_, &QCheckBox::clicked, this,
          [controller](bool on) { controller->setLaunchAtLogin(on); });
  connect(authorize, &QPushButton::clicked, this, [controller] { controller->authorizeDesktopFolder(); });
  // `activated` is user input only, like the checkboxes' `clicked`.
  connect(sortKey_, &QComboBox::activated, this, [controller](int index) {
    // The sign is tested first, because a negative index would turn into a huge size_t.
    if (index >= 0 && static_cast<std::size_t>(index) < kAllSortKeys.size()) {
      controller->setSortKey(kAllSortKeys[static_cast<std::size_t>(index)]);
    }
  });
  connect(flow_, &QComboBox::activated, this, [controller](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < kAllQueueFlows.size()) {
      controller->setFlow(kAllQueueFlows[static_cast<std::size_t>(index)]);
    }
  });
  connect(displays_, &QComboBox::activated, this, [controller](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < kAllDisplayQueues.size()) {
      controller->setDisplays(kAllDisplayQueues[static_cast<std::size_t>(index)]);
    }
  });
  // The stored spacing is read at the time of the move and passed as current. It need not lie on a
  // step or inside the slider's range, as it only settles ties in snapToStep().
  connect(gridSpacing_, &QSlider::valueChanged, this, [this](int position) {
    sliderMoved(gridSpacing_, position, kGridSpacingSlider, controller_->settings().gridSpacing,
                &TessaryController::setGridSpacing);
  });
  connect(columnSpacing_, &QSlider::valueChanged, this, [this](int position) {
    sliderMoved(columnSpacing_, position, kColumnSpacingSlider,
                controller_->settings().columnSpacing, &TessaryController::setColumnSpacing);
  });
}

// Escape and the platform's close shortcut close the window. Ctrl+W is tested on its own because
// the platform's shortcut may be another key. The modifiers must be exactly Ctrl, so Ctrl+Shift+W
// goes on to QWidget like other keys.
void SettingsView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel) || event->matches(QKeySequence::Close) ||
      (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier)) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Adds the editors for pinned names and excluded patterns. Their handlers copy the stored list,
// change the copy and give the controller the whole list; the list widgets are not touched here
// and show the result at the next refresh(). A pinned name must exist in the desktop folder, while
// a pattern is checked for its form only.
void SettingsView::buildHeldLists(QVBoxLayout* section) {
  // A label, a short list, and a row of a text field with an add and a remove button.
  struct ShortList {
    // Plain pointers for the connections below; the widgets belong to the window's widget tree.
    QListWidget* list;
    QLineEdit* field;
    QPushButton* add;
    QPushButton* remove;
  };
  const auto shortList = [&](const char* name, const QString& label, const QString& addText,
                             const QString& removeText) {
    section->addWidget(plainLabel(label));
    ShortList made{new QListWidget, new QLineEdit, new QPushButton(addText),
                   new QPushButton(removeText)};
    made.list->setObjectName(QString::fromLatin1(name));
    made.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Three text lines plus 8, so a font height of 17 gives 59. Longer lists scroll.
    made.list->setFixedHeight(3 * made.list->fontMetrics().height() + 8);
    section->addWidget(made.list);
    made.field->setObjectName(QString::fromLatin1(name) + QStringLiteral("Field"));
    made.add->setObjectName(QString::fromLatin1(name) + QStringLiteral("Add"));
    made.remove->setObjectName(QString::fromLatin1(name) + QStringLiteral("Remove"));
    auto* row = new QHBoxLayout;
    row->addWidget(made.field, 1);
    for (QPushButton* button : {made.add, made.remove}) {
      button->setAutoDefault(false);
      row->addWidget(button);
    }
    section->addLayout(row);
    return made;
  };
  const ShortList pinned =
      shortList("pinnedItems", text(QT_TRANSLATE_NOOP("SettingsView", "固定位置的图标")),
                text(QT_TRANSLATE_NOOP("SettingsView", "固定")),
                text(QT_TRANSLATE_NOOP("SettingsView", "取消固定所选")));
  pinProblem_ = noteLabel(text(QT_TRANSLATE_NOOP("SettingsView", "“桌面”文件夹中没有这个名称的项目。")));
  pinProblem_->setObjectName(QStringLiteral("pinProblem"));
  // Hidden until an add fails; each later attempt shows or hides it again.
  pinProblem_->hide();
  section->addWidget(pinProblem_);
  section->addWidget(noteLabel(text(QT_TRANSLATE_NOOP(
      "SettingsView",
      "填写“桌面”文件夹中的名称（或用命令 tessary pin 路径）：整理时它留在原处，队列跳过它所在的空位。"))));
  const ShortList excluded =
      shortList("excludedPatterns", text(QT_TRANSLATE_NOOP("SettingsView", "不整理的名称（例如 *.tmp）")),
                text(QT_TRANSLATE_NOOP("SettingsView", "添加")),
                text(QT_TRANSLATE_NOOP("SettingsView", "移除所选")));
  section->addWidget(noteLabel(text(QT_TRANSLATE_NOOP(
      "SettingsView", "名称符合的图标整理时留在原处，不计入队列，队列也跳过它们所在的空位。"))));
  pinnedItems_ = pinned.list;
  excludedPatterns_ = excluded.list;

  TessaryController* controller = controller_.get();
  // The texts selected in list, taken off the texts.
  const auto withoutSelected = [](std::vector<std::string> texts, const QListWidget* list) {
    // Matches by the text kept under Qt::UserRole, not by row number, so the result does not
    // depend on the stored list still having the order shown. With nothing selected the list comes
    // back unchanged.
    for (const QListWidgetItem* item : list->selectedItems()) {
      std::erase(texts, item->data(Qt::UserRole).toString().toStdString());
    }
    return texts;
  };
  const auto withAdded = [](std::vector<std::string> texts, std::string added) {
    // A text already in the list is not added again: {a, b} with b stays {a, b}. New texts go to
    // the end.
    if (std::find(texts.begin(), texts.end(), added) == texts.end()) texts.push_back(std::move(added));
    return texts;
  };
  connect(pinned.add, &QPushButton::clicked, this, [this, controller, field = pinned.field, withAdded] {
    const std::string name = field->text().trimmed().toStdString();
    const std::optional<URL>& folder = controller->desktopURL();
    // The order of the tests matters: without a folder, folder->path() is never reached, and the
    // name joins the path only after isPinnableName() accepts it. Without a folder exists is false
    // and the note appears.
    const bool exists = folder && isPinnableName(name) &&
                        fileExistsAtPath(folder->path() + "/" + name);
    pinProblem_->setVisible(!exists);
    if (!exists) return;
    // Cleared only on success, so a rejected name stays in the field to be corrected.
    field->clear();
    controller->setPinnedItems(withAdded(controller->settings().pinnedItems, name));
  });
  connect(pinned.remove, &QPushButton::clicked, this, [controller, list = pinned.list, withoutSelected] {
    controller->setPinnedItems(withoutSelected(controller->settings().pinnedItems, list));
  });
  connect(excluded.add, &QPushButton::clicked, this, [controller, field = excluded.field, withAdded] {
    const std::string pattern = field->text().trimmed().toStdString();
    // An unusable pattern is left in the field and the stored list stays as it is; unlike for a
    // pinned name, no note appears.
    if (!isExclusionPattern(pattern)) return;
    field->clear();
    controller->setExcludedPatterns(withAdded(controller->settings().excludedPatterns, pattern));
  });
  connect(excluded.remove, &QPushButton::clicked, this, [controller, list = excluded.list, withoutSelected] {
    controller->setExcludedPatterns(withoutSelected(controller->settings().excludedPatterns, list));
  });
  for (const ShortList& made : {pinned, excluded}) {
    // Return goes through the button's click, so both ways of adding run the same handler and
    // checks.
    connect(made.field, &QLineEdit::returnPressed, made.add, &QPushButton::click);
  }
}

// Runs on each valueChanged and calls the setter only with a value on a step. With steps at 20 and
// 30, a drag from 20 to 23 puts the slider back on 20; that emits valueChanged(20), and the nested
// call passes 20 to the setter. The setter can therefore get the value that is already stored.
void SettingsView::sliderMoved(QSlider* slider, int position, SpacingSliderRange range,
                               double current, void (TessaryController::*setter)(double)) {
  const int step = snapToStep(position, current, range);
  if (step != position) {
    // Puts the handle on the step; that emits valueChanged(step) and lands below.
    slider->setValue(step);
    return;
  }
  (controller_.get()->*setter)(step);
}

void SettingsView::scheduleRefresh() {
  // The flag is a plain bool, so observers must be told on the view's own thread.
  if (refreshScheduled_) return;
  refreshScheduled_ = true;
  // Queued even though the caller is on the same thread: a direct call would read the settings
  // before the new value is in them.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the redraw, so a change reported during refresh() schedules another one
        // instead of being lost.
        refreshScheduled_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

// Writes all the widgets from the controller's present state, whichever property changed, so the
// observer can ignore its argument. Needs the widgets from build().
void SettingsView::refresh() {
  const AppSettings& settings = controller_->settings();
  sortKey_->setCurrentIndex(indexOf(kAllSortKeys, settings.sortKey));
  flow_->setCurrentIndex(indexOf(kAllQueueFlows, settings.flow));
  displays_->setCurrentIndex(indexOf(kAllDisplayQueues, settings.displays));
  // The order row uses the status text only when both the sort key and the flow have these values.
  // With dateAdded and another flow it shows the sort key's own text. The direction row depends on
  // the flow alone.
  const bool defaultQueue =
      settings.sortKey == SortKey::dateAdded && settings.flow == QueueFlow::rightTopDownThenLeft;
  orderShown_->setText(defaultQueue ? shown(status_text::orderValue)
                                    : sortKeyText(settings.sortKey));
  flowShown_->setText(settings.flow == QueueFlow::rightTopDownThenLeft
                          ? shown(status_text::directionValue)
                          : flowText(settings.flow));
  const auto showList = [](QListWidget* list, const std::vector<std::string>& texts) {
    // The list is rebuilt from nothing, which also clears the selection.
    list->clear();
    for (const std::string& text : texts) {
      // Giving the list as parent appends the item and makes the list its owner.
      auto* item = new QListWidgetItem(QString::fromStdString(text), list);
      // The text that withoutSelected() reads back when the user removes the item.
      item->setData(Qt::UserRole, QString::fromStdString(text));
    }
  };
  showList(pinnedItems_, settings.pinnedItems);
  showList(excludedPatterns_, settings.excludedPatterns);
  fillGaps_->setChecked(settings.fillGaps);
  arrangeMountedVolumes_->setChecked(settings.arrangeMountedVolumes);
  automaticallyArrange_->setChecked(settings.automaticallyArrange);
  finderLayoutConfirmed_->setChecked(settings.finderLayoutConfirmed);
  // Asked of the controller itself, as it is not read from the settings like the values above.
  launchAtLogin_->setChecked(controller_->launchAtLogin());
  {
    // Without the blockers a stored spacing of 23.4 would become position 23, be snapped to a step
    // and be written back as if the user had moved the handle. They end with this scope.
    const QSignalBlocker blockGrid(gridSpacing_);
    const QSignalBlocker blockColumn(columnSpacing_);
    gridSpacing_->setValue(sliderPosition(settings.gridSpacing, kGridSpacingSlider));
    columnSpacing_->setValue(sliderPosition(settings.columnSpacing, kColumnSpacingSlider));
  }
  // Shows the stored spacing, not the slider's position: for a value above the maximum the handle
  // rests at the end while the label gives the value itself.
  gridSpacingValue_->setText(QString::fromStdString(spacingValueText(settings.gridSpacing)));
  columnSpacingValue_->setText(QString::fromStdString(spacingValueText(settings.columnSpacing)));
  statusMessage_->setText(shown(controller_->statusMessage()));
  const QString folder = controller_->desktopURL()
                             ? QString::fromStdString(controller_->desktopURL()->path())
                             : QString();
  // The whole path, as the label may show it cut. Without a granted folder both texts become
  // empty.
  desktopFolder_->setToolTip(folder);
  // Cut in the middle to 220 wide, which keeps the start of the path and its last folder readable.
  desktopFolder_->setText(
      desktopFolder_->fontMetrics().elidedText(folder, Qt::ElideMiddle, kWidthPoints / 2));
  // The window is as tall as its content at its fixed width; a longer message makes it
  // taller.
  setFixedHeight(heightForWidth(kWidthPoints));
}

}  // namespace tessary
