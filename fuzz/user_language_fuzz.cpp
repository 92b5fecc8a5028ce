// Feeds arbitrary bytes (a reply of the running instance, a locale variable) to the language
// choice and the translation of texts and replies: Chinese leaves every byte as it was, the
// English reply keeps its line count, and a line that is no text of the controller stays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/user_language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using tessary::Language;
  if (tessary::translatedText(text, Language::chinese) != text) std::abort();
  if (tessary::translatedReply(text, Language::chinese) != text) std::abort();
  (void)tessary::translatedText(text, Language::english);
  const std::string english = tessary::translatedReply(text, Language::english);
  const auto lines = [](std::string_view s) { return std::count(s.begin(), s.end(), '\n'); };
  if (lines(english) != lines(text)) std::abort();
  // The text as each locale variable: a C string ends at the first NUL.
  const char* variable = text.c_str();
  for (int i = 0; i < 4; ++i) {
    tessary::LocaleVariables variables;
    (i == 0 ? variables.language : i == 1 ? variables.lcAll : i == 2 ? variables.lcMessages
                                                                    : variables.lang) = variable;
    const Language language = tessary::languageOf(variables);
    const std::string_view value(variable);
    if ((language == Language::chinese) != (value.starts_with("zh") &&
                                            (value.size() == 2 || std::string_view("_.@:-").find(value[2]) != std::string_view::npos))) {
      std::abort();
    }
  }
  return 0;
}
