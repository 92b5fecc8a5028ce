// The language Tessary speaks to its user, and the English form of the texts that the
// controller writes and the command line prints. The controller keeps writing its status
// messages in Simplified Chinese (other processes read a command's outcome from them, and
// the state folder keeps them); a text is put into the user's language only where a person
// reads it. With Chinese every text is shown exactly as written.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

enum class Language { chinese, english };

// The locale variables that choose the language, as the environment holds them (null when
// not set).
struct LocaleVariables {
  const char* language = nullptr;     // LANGUAGE, a list such as "zh_CN:en"
  const char* lcAll = nullptr;        // LC_ALL
  const char* lcMessages = nullptr;   // LC_MESSAGES
  const char* lang = nullptr;         // LANG
};

// Chinese when the first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that is
// set and not empty names Chinese ("zh", "zh_CN.UTF-8", "zh_TW"...); English otherwise,
// including the C and POSIX locales and an environment that sets none of them. Pure.
Language languageOf(const LocaleVariables& variables);
// languageOf the process's environment.
Language userLanguage();

// A text as the user reads it: unchanged in Chinese; in English, a status message (also one
// with the error's description appended), an error description or another fixed text of the
// controller in English, where a description from the system is kept as the system gave it.
// A text that is none of these is returned unchanged. Pure.
std::string translatedText(std::string_view text, Language language);

// translatedText of every line of a reply; a line "name: value" that is not a text of its
// own has its value (after any spaces that align it) translated. Pure.
std::string translatedReply(std::string_view reply, Language language);

}  // namespace tessary
