/*
 * Fills real QMenu objects and checks the items' order and state, the command behind each title
 * and the lookup of titles. The first test flattens the menu through itemsOf into comparable
 * values, the second triggers the actions, and the third installs a translator that marks what it
 * is asked for.
 */
#include "ui/tray_menu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

namespace tessary {
namespace {

struct Item {
  std::string text;  // "" for a separator
  bool enabled;
  bool checkable;
  bool hasShortcut;
  friend bool operator==(const Item&, const Item&) = default;
};

std::vector<Item> itemsOf(const QMenu& menu) {
  std::vector<Item> items;
  for (QAction* action : menu.actions()) {
    items.push_back({action->isSeparator() ? "" : action->text().toStdString(),
                     action->isEnabled(), action->isCheckable(), !action->shortcut().isEmpty()});
  }
  return items;
}

// The empty commands also show that an item without a command stays enabled.
TEST(TrayMenuTest, FourCommandsAndTwoSeparatorsInOrder) {
  QMenu menu;
  fillTrayMenu(menu, {});
  const std::vector<Item> expected = {
      {"立即整理", true, false, false}, {"恢复上次位置", true, false, false},
      {"", true, false, false},        {"设置\u2026", true, false, false},
      {"", true, false, false},        {"Quit", true, false, false},
  };
  EXPECT_EQ(itemsOf(menu), expected);
  // Filling again replaces the items rather than adding to them.
  fillTrayMenu(menu, {});
  EXPECT_EQ(itemsOf(menu), expected);
}

TEST(TrayMenuTest, EachItemRunsItsCommand) {
  std::vector<std::string> ran;
  QMenu menu;
  fillTrayMenu(menu, {[&] { ran.push_back("arrange"); }, [&] { ran.push_back("restore"); },
                      [&] { ran.push_back("settings"); }, [&] { ran.push_back("quit"); }});
  // The separators are triggered too, but nothing is connected to them, so six actions leave four
  // entries.
  for (QAction* action : menu.actions()) action->trigger();
  EXPECT_EQ(ran, (std::vector<std::string>{"arrange", "restore", "settings", "quit"}));
}

// Maps every key of the menu's context to a marked text.
class MarkingTranslator final : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    // A null string tells Qt that this translator has no text for the key.
    if (QByteArray(context) != "MenuBarContent") return {};
    return QStringLiteral("T:") + QString::fromUtf8(source);
  }
  // The base class reports itself empty until a translation is loaded, and this one loads none.
  bool isEmpty() const override { return false; }
};

TEST(TrayMenuTest, TitlesAreLookedUpAsKeys) {
  MarkingTranslator translator;
  // Titles are looked up once, while the menu is filled, so the translator must be installed
  // before that and can be removed before the checks.
  QCoreApplication::installTranslator(&translator);
  QMenu menu;
  fillTrayMenu(menu, {});
  QCoreApplication::removeTranslator(&translator);
  EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("T:立即整理"));
  // Separators count as actions: they hold 2 and 4, which puts "Quit" at 5.
  EXPECT_EQ(menu.actions().at(5)->text(), QStringLiteral("T:Quit"));
}

}  // namespace
}  // namespace tessary
