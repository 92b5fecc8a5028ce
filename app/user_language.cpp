// languageOf and the English table of the controller's texts. A failure message is a fixed
// prefix ending in "：" followed by a description: the prefix is looked up, then the
// description (one of the program's own, the desktop script's with its reason, or the
// system's, which stays as it is).
#include "app/user_language.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "app/status_texts.h"
#include "host/hint_texts.h"

namespace tessary {
namespace {

// Picks a language from the locale variables and turns the controller's Chinese texts into
// English, with the Chinese text itself as the lookup key. A reply is cut into lines, and each
// line, or the value after its label, goes through the same translation as a single text. That
// translation tries whole messages, then prefixes with a description behind them, then bare
// descriptions, and hands back its input unchanged when nothing matches. There is no mutable
// state: the tables are constants, so a changed Chinese wording needs no edit here as long as both
// sides use the same named constant.
struct Translation {
  std::string_view chinese;
  std::string_view english;
};

// Matched against the entire text and before the prefixes, so an entry here wins over a prefix
// that the same text begins with.
constexpr std::array kMessages = {
    Translation{status_text::ready, "Ready"},
    Translation{status_text::grantRequired,
                "Grant access to the Desktop folder in the settings first."},
    Translation{status_text::arranged, "Arranged the primary display's desktop by date added"},
    Translation{status_text::confirmationRequired,
                "First confirm in the settings that the desktop does not sort or group its "
                "icons by itself."},
    Translation{status_text::restored, "Restored the positions saved last"},
    Translation{status_text::chooseDesktop, "Choose the current user's Desktop folder."},
    Translation{status_text::granted, "Access to the Desktop folder granted"},
    Translation{status_text::loginEnabled, "Tessary now starts at login"},
    Translation{status_text::loginDisabled, "Tessary no longer starts at login"},
    Translation{status_text::orderValue, "By date added (earliest at the top right)"},
    Translation{status_text::directionValue, "Right to left, top to bottom"},
    Translation{host::hint_text::nemo,
                "Cinnamon (Nemo): right-click the desktop and turn off “Auto-arrange”."},
    Translation{host::hint_text::caja,
                "MATE (Caja): nothing to set by default; if the [directory] group of "
                "~/.config/caja/desktop-metadata holds caja-icon-view-auto-layout=true, set it "
                "to false while Caja is not running."},
    Translation{host::hint_text::gnome,
                "GNOME: right-click the desktop, open “Arrange By...” and leave “Keep "
                "Arranged...” and “Keep Stacked by type...” off."},
    Translation{host::hint_text::plasma,
                "KDE Plasma: right-click the desktop, then “Icons” → “Sort By” → “Unsorted” "
                "(Sort: none)."},
    Translation{host::hint_text::lxde,
                "LXDE: nothing to set; pcmanfm’s desktop does not rearrange its icons."},
    Translation{host::hint_text::xfce,
                "Xfce: nothing to set; xfdesktop does not rearrange the icons by itself."},
    Translation{host::hint_text::lxqt,
                "LXQt: nothing to set; pcmanfm-qt’s desktop does not rearrange its icons."},
    Translation{chooser_text::message, "Choose your Desktop folder"},
    Translation{chooser_text::prompt, "Grant Access"},
};

// Each ends in "：", the English one in ": ".
constexpr std::array kPrefixes = {
    Translation{status_text::arrangeFailed, "Arrangement failed: "},
    Translation{status_text::restoreFailed, "Restore failed: "},
    Translation{status_text::grantNotSaved, "Cannot save the Desktop folder grant: "},
    Translation{status_text::loginFailed, "Cannot change starting at login: "},
};

// Used both behind a prefix and for a text that is a description alone. The English starts in
// lower case because it usually continues a sentence after ": ".
constexpr std::array kDescriptions = {
    Translation{description_text::invalidConfiguration, "the grid spacing is not valid"},
    Translation{description_text::invalidFileURL,
                "a file path cannot be written into the desktop script"},
    Translation{description_text::invalidPosition, "an icon position is not a valid number"},
    Translation{description_text::invalidDesktopState,
                "the desktop answered with another number of positions than asked for"},
    Translation{description_text::invalidScript, "the desktop cannot run that script"},
    Translation{description_text::unknownDesktopError, "unknown desktop error"},
    Translation{description_text::noGrid, "no icon grid fits on the primary display"},
    Translation{description_text::notConfirmed,
                "it is not confirmed yet that the desktop does not sort or group its icons"},
    Translation{description_text::unknownError, "unknown error"},
};

// A linear scan for an exact match; with duplicate keys the first entry wins. The size is a
// template parameter because each table has its own length. The returned view points into a string
// literal, so it outlives the call.
template <std::size_t N>
std::optional<std::string_view> lookUp(const std::array<Translation, N>& table,
                                       std::string_view chinese) {
  for (const Translation& entry : table) {
    if (entry.chinese == chinese) return entry.english;
  }
  return std::nullopt;
}

// The digits at the front of text, taken off it; nothing when it does not start with one.
std::optional<std::string_view> takeDigits(std::string_view& text) {
  // For a text of digits only, find_first_not_of returns npos, which min turns into the length:
  // "12" gives 2. An empty text gives 0 and so counts as having no number.
  const std::size_t end = std::min(text.find_first_not_of("0123456789"), text.size());
  if (end == 0) return std::nullopt;
  const std::string_view digits = text.substr(0, end);
  // This moves the start of the caller's view, not the characters, so digits stays valid.
  text.remove_prefix(end);
  return digits;
}

// "no layout N; the history holds K" for the description of a layout number the history does
// not hold; nothing for any other text.
std::optional<std::string> englishNoLayout(std::string_view description) {
  // The description is a by-value view, so cutting pieces off it leaves the caller's text whole
  // for the next attempt. The numbers are carried over as text, so their length cannot overflow
  // anything.
  if (!description.starts_with(description_text::noLayoutOpen)) return std::nullopt;
  description.remove_prefix(std::string_view(description_text::noLayoutOpen).size());
  const std::optional<std::string_view> number = takeDigits(description);
  if (!number || !description.starts_with(description_text::noLayoutMiddle)) return std::nullopt;
  description.remove_prefix(std::string_view(description_text::noLayoutMiddle).size());
  const std::optional<std::string_view> held = takeDigits(description);
  // Equality rather than starts_with: text after the closing part means this is some other
  // message.
  if (!held || description != description_text::noLayoutClose) return std::nullopt;
  return "no layout " + std::string(*number) + "; the history holds " + std::string(*held);
}

std::string englishDescription(std::string_view description) {
  if (const auto fixed = lookUp(kDescriptions, description)) return std::string(*fixed);
  if (std::optional<std::string> noLayout = englishNoLayout(description)) return *noLayout;
  const std::string_view open = description_text::scriptFailedOpen;
  const std::string_view close = description_text::scriptFailedClose;
  // The size test comes first because the opening and closing could otherwise overlap in a short
  // text, and the unsigned subtraction below would wrap around. A text of exactly both lengths
  // passes with an empty reason.
  if (description.size() >= open.size() + close.size() && description.starts_with(open) &&
      description.ends_with(close)) {
    // The reason is copied as it stands, without a lookup.
    const std::string_view reason =
        description.substr(open.size(), description.size() - open.size() - close.size());
    return "the desktop script failed (" + std::string(reason) + ")";
  }
  return std::string(description);
}

// Accepts "zh", "zh_CN.UTF-8" and "zh:en", but not "zhx". Once the prefix matches and the size is
// not 2, a third character must exist, so text[2] is in range. The value must not be null. In a
// colon-separated list the first language alone counts: "en:zh" is not Chinese.
bool namesChinese(const char* value) {
  const std::string_view text = value;
  return text.starts_with("zh") && (text.size() == 2 || text[2] == '_' || text[2] == '.' ||
                                    text[2] == '@' || text[2] == ':' || text[2] == '-');
}

}  // namespace

// The first variable that is set and not empty decides, even when it names neither language:
// LANGUAGE "fr" with LANG "zh_CN.UTF-8" gives English.
Language languageOf(const LocaleVariables& variables) {
  for (const char* value :
       {variables.language, variables.lcAll, variables.lcMessages, variables.lang}) {
    if (value != nullptr && *value != '\0') {
      return namesChinese(value) ? Language::chinese : Language::english;
    }
  }
  return Language::english;
}

Language userLanguage() {
  // Passed by position, so the order must stay that of the members of LocaleVariables. An unset
  // variable arrives as null, which languageOf skips.
  return languageOf({std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                     std::getenv("LANG")});
}

std::string translatedText(std::string_view text, Language language) {
  if (language == Language::chinese) return std::string(text);
  if (const auto whole = lookUp(kMessages, text)) return std::string(*whole);
  for (const Translation& prefix : kPrefixes) {
    if (text.starts_with(prefix.chinese)) {
      // The cut uses the byte length of the Chinese prefix, whose full-width colon takes several
      // bytes; the English prefix brings its own ": ".
      return std::string(prefix.english) + englishDescription(text.substr(prefix.chinese.size()));
    }
  }
  if (const auto description = lookUp(kDescriptions, text)) return std::string(*description);
  if (std::optional<std::string> noLayout = englishNoLayout(text)) return *noLayout;
  return std::string(text);
}

// Keeps the line structure: as many newlines come out as went in, including a trailing one, which
// leaves an empty last line to pass through.
std::string translatedReply(std::string_view reply, Language language) {
  if (language == Language::chinese) return std::string(reply);
  std::string out;
  while (true) {
    const std::size_t newline = reply.find('\n');
    const std::string_view line = reply.substr(0, newline);
    std::string whole = translatedText(line, language);
    // A line that was translated whole is not split again, since its English may itself contain ":
    // ". Otherwise the first ": " separates a label from its value.
    std::size_t valueStart = whole != line ? std::string_view::npos : line.find(": ");
    if (valueStart != std::string_view::npos) {
      // Skips the padding after the colon. In "order:  X" the colon is at 5, the search starts at
      // 6 and the value at 8. With nothing but spaces behind the colon this becomes npos again,
      // and the line is kept whole.
      valueStart = line.find_first_not_of(' ', valueStart + 1);
    }
    if (valueStart == std::string_view::npos) {
      out += whole;
    } else {
      // The label is copied with its colon and padding, so aligned values stay aligned; the lookup
      // needs the value without leading spaces to match exactly.
      out += line.substr(0, valueStart);
      out += translatedText(line.substr(valueStart), language);
    }
    // Tested before the newline is added, so the last line gains none, and before newline + 1,
    // which would wrap to 0 for npos and never shorten the reply.
    if (newline == std::string_view::npos) break;
    out += '\n';
    reply.remove_prefix(newline + 1);
  }
  return out;
}

}  // namespace tessary
