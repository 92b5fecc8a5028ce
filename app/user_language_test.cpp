// The language chosen from the locale variables, and the English form of the controller's
// texts: every text and description it can write reads as English, a description from the
// system stays as it was, and Chinese is never changed.
#include "app/user_language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "app/error_description.h"
#include "app/status_texts.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/backend_choice.h"
#include "persistence/settings_store.h"

namespace tessary {
namespace {

// A row sets just the variables it is about; the rest stay null, which stands for unset. An empty
// value is passed over like a null one, so lcAll = "" leaves the choice to LC_MESSAGES. A variable
// with a value ends the search even when it names another language: en_GB in LC_MESSAGES beats
// zh_CN in LANG, and "fr:zh_CN" is English because its first entry is fr.
TEST(LanguageOf, TheFirstVariableSetDecides) {
  struct Case {
    LocaleVariables variables;
    Language expected;
  };
  const Case cases[] = {
      {{}, Language::english},
      {{.lang = "zh_CN.UTF-8"}, Language::chinese},
      {{.lang = "zh_TW"}, Language::chinese},
      {{.lang = "zh"}, Language::chinese},
      {{.lang = "zh_CN.GB18030"}, Language::chinese},
      {{.lang = "en_US.UTF-8"}, Language::english},
      {{.lang = "de_DE.UTF-8"}, Language::english},
      {{.lang = "C.UTF-8"}, Language::english},
      {{.lang = "POSIX"}, Language::english},
      {{.lang = "zha_CN"}, Language::english},  // not Chinese, only starts alike
      {{.lcMessages = "en_GB.UTF-8", .lang = "zh_CN.UTF-8"}, Language::english},
      {{.lcAll = "zh_CN.UTF-8", .lcMessages = "C", .lang = "C"}, Language::chinese},
      {{.lcAll = "", .lcMessages = "zh_CN.UTF-8", .lang = "C"}, Language::chinese},
      {{.language = "zh_CN:en", .lang = "C.UTF-8"}, Language::chinese},
      {{.language = "fr:zh_CN", .lang = "zh_CN.UTF-8"}, Language::english},
      {{.language = "", .lang = "zh_CN.UTF-8"}, Language::chinese},
  };
  for (const Case& c : cases) {
    // A std::string must not be built from a null pointer. Printing "(unset)" also keeps a null
    // variable apart from an empty one when a row fails.
    const auto shown = [](const char* v) { return v ? std::string(v) : std::string("(unset)"); };
    EXPECT_EQ(languageOf(c.variables), c.expected)
        << shown(c.variables.language) << " " << shown(c.variables.lcAll) << " "
        << shown(c.variables.lcMessages) << " " << shown(c.variables.lang);
  }
}

bool holdsChinese(const std::string& text) {
  // The CJK ideographs and the full-width punctuation are all three-byte sequences that
  // start with 0xE3..0xEF; English text and the system's descriptions here hold none.
  for (unsigned char c : text) {
    // c has to be unsigned: as a signed char these bytes would be negative and the first
    // comparison could not hold. For example "（" is EF BC 88 and "。" is E3 80 82, so the first
    // byte already decides; continuation bytes, 0x80 to 0xBF, lie below the range.
    if (c >= 0xE3 && c <= 0xEF) return true;
  }
  return false;
}

// Builds the shape that translatedText has to take apart again: a fixed prefix with the
// description straight after it and no separator added here.
std::string describedFailure(const char* prefix, std::exception_ptr error) {
  return std::string(prefix) + localizedDescription(error);
}

// Every text the controller writes, each failure prefix with each kind of description.
std::vector<std::string> everyControllerText() {
  using namespace status_text;
  // The texts that stand alone, with no description after them.
  std::vector<std::string> texts = {
      ready,         grantRequired, arranged,      confirmationRequired, restored,
      chooseDesktop, granted,       loginEnabled,  loginDisabled,        chooser_text::message,
      chooser_text::prompt, orderValue, directionValue,
  };
  // Errors of several types, since the description depends on the type thrown. NoSuchLayout{4, 3}
  // asks for layout 4 of a history of 3, and the int 42 is no exception class, so even a value of
  // an unexpected type must yield a description that can be translated.
  std::vector<std::exception_ptr> errors = {
      std::make_exception_ptr(LayoutError::invalidGrid),
      std::make_exception_ptr(LayoutCoordinatorError::finderLayoutConfirmationRequired),
      std::make_exception_ptr(NoSuchLayout{4, 3}),
      std::make_exception_ptr(42),
  };
  using Kind = FinderDesktopError::Kind;
  for (Kind kind : {Kind::invalidConfiguration, Kind::invalidFileURL, Kind::invalidPosition,
                    Kind::invalidDesktopState, Kind::invalidScript}) {
    // These kinds need no detail; scriptFailed carries one and is therefore added by itself below.
    errors.push_back(std::make_exception_ptr(FinderDesktopError::of(kind)));
  }
  // The detail is plain ASCII because translatedText keeps it as given: Chinese in it would make
  // holdsChinese report a correct translation.
  errors.push_back(std::make_exception_ptr(FinderDesktopError::scriptFailed("nemo is not running")));
  // Pairs each prefix with each error: 4 prefixes and 10 errors give 40 texts on top of the 13
  // fixed ones.
  for (const char* prefix : {arrangeFailed, restoreFailed, grantNotSaved, loginFailed}) {
    for (const std::exception_ptr& error : errors) texts.push_back(describedFailure(prefix, error));
  }
  return texts;
}

// A text that translatedText does not know comes back unchanged, so it is still Chinese and
// holdsChinese reports it. A new controller text is covered only once it is added to
// everyControllerText.
TEST(TranslatedText, EveryControllerTextHasItsEnglishForm) {
  for (const std::string& text : everyControllerText()) {
    EXPECT_EQ(translatedText(text, Language::chinese), text);
    const std::string english = translatedText(text, Language::english);
    EXPECT_FALSE(holdsChinese(english)) << text << " -> " << english;
    // An empty result would pass the check above, since it holds no Chinese either.
    EXPECT_FALSE(english.empty()) << text;
  }
}

TEST(TranslatedText, EveryDesktopsHintHasItsEnglishForm) {
  for (const char* name : {"simulated", "nemo", "caja", "gnome", "plasma", "lxde", "xfce", "lxqt"}) {
    const std::optional<host::DesktopBackend> backend = host::backendNamed(name);
    // Stops the test here, because the lines below dereference backend.
    ASSERT_TRUE(backend) << name;
    const std::string hint(host::arrangementHint(*backend));
    // Works in both directions: a real desktop without a hint fails, and so does a hint for the
    // simulated one.
    EXPECT_EQ(hint.empty(), *backend == host::DesktopBackend::simulated) << name;
    EXPECT_EQ(translatedText(hint, Language::chinese), hint);
    EXPECT_FALSE(holdsChinese(translatedText(hint, Language::english))) << name;
  }
}

// The parts one after the other (GCC 12 warns falsely of a chain of + on string temporaries).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// Prefix and reason are judged separately in these rows. A known reason becomes English, while an
// unknown one stays byte for byte, so the Chinese "拒绝" remains behind an English prefix. The
// script's detail "a（b）: c" has brackets and a colon of its own, which must not cut it short.
TEST(TranslatedText, KeepsTheReasonsItDoesNotOwn) {
  // Taken from the library at run time, as its wording belongs to the system and may differ
  // between platforms.
  const std::string systemReason = std::system_error(ENOENT, std::generic_category()).code().message();
  const struct {
    std::string text;
    std::string english;
  } cases[] = {
      {status_text::arranged, "Arranged the primary display's desktop by date added"},
      {joined({status_text::arrangeFailed, systemReason}), joined({"Arrangement failed: ", systemReason})},
      {joined({status_text::loginFailed, "org.freedesktop: 拒绝"}),
       "Cannot change starting at login: org.freedesktop: 拒绝"},
      {joined({status_text::restoreFailed,
               localizedDescription(std::make_exception_ptr(FinderDesktopError::scriptFailed("a（b）: c")))}),
       "Restore failed: the desktop script failed (a（b）: c)"},
      {joined({status_text::restoreFailed, localizedDescription(std::make_exception_ptr(NoSuchLayout{25, 3}))}),
       "Restore failed: no layout 25; the history holds 3"},
      {joined({status_text::restoreFailed, localizedDescription(std::make_exception_ptr(NoSuchLayout{1, 0}))}),
       "Restore failed: no layout 1; the history holds 0"},
      // Only the whole pattern is the program's own.
      {joined({status_text::restoreFailed, "没有第 x 个布局；历史记录共有 3 个"}),
       "Restore failed: 没有第 x 个布局；历史记录共有 3 个"},
      {joined({status_text::restoreFailed, "没有第 2 个布局；历史记录共有 3 个。"}),
       "Restore failed: 没有第 2 个布局；历史记录共有 3 个。"},
      {std::string(status_text::arrangeFailed), "Arrangement failed: "},
      {"准备", "准备"},        // no text of the controller: unchanged
      {"准备就绪 ", "准备就绪 "},  // not the text itself
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(translatedText(c.text, Language::english), c.english) << c.text;
}

TEST(TranslatedReply, TranslatesWholeLinesAndValues) {
  // The lines take different paths. "nemo" and "112" are values that are no controller text, the
  // status message is a value translated behind its aligning spaces, and the failure is a text of
  // its own. Its reason contains ": ", so the whole line has to be tried before it is split into
  // name and value. The last line has no newline and must not gain one.
  const std::string reply =
      joined({"backend:         nemo\n", "status message:  ", status_text::arranged, "\n",
              status_text::arrangeFailed, "cannot read /x: denied\n", "gridSpacing:     112"});
  EXPECT_EQ(translatedReply(reply, Language::chinese), reply);
  EXPECT_EQ(translatedReply(reply, Language::english),
            "backend:         nemo\n"
            "status message:  Arranged the primary display's desktop by date added\n"
            "Arrangement failed: cannot read /x: denied\n"
            "gridSpacing:     112");
  // Line ends are kept exactly: an empty reply stays empty, and a final newline is neither dropped
  // nor followed by an extra line.
  EXPECT_EQ(translatedReply("", Language::english), "");
  EXPECT_EQ(translatedReply("a\n", Language::english), "a\n");
}

}  // namespace
}  // namespace tessary
