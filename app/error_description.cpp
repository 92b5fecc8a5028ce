/*
 * Turns a caught exception into a text for the user. localizedDescription rethrows it so that the
 * catch clauses find its type; a FinderDesktopError goes on to describe, which picks the text by
 * its kind.
 */
#include "app/error_description.h"

#include <system_error>

#include "app/status_texts.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "persistence/settings_store.h"

namespace tessary {
namespace {

std::string describe(const FinderDesktopError& error) {
  using Kind = FinderDesktopError::Kind;
  // With no default label, compilers can warn when a new kind has no text; the return below covers
  // values outside the enumeration.
  switch (error.kind) {
    case Kind::scriptFailed: return description_text::scriptFailedOpen + error.text + description_text::scriptFailedClose;
    case Kind::invalidConfiguration: return description_text::invalidConfiguration;
    case Kind::invalidFileURL: return description_text::invalidFileURL;
    case Kind::invalidPosition: return description_text::invalidPosition;
    case Kind::invalidDesktopState: return description_text::invalidDesktopState;
    case Kind::invalidScript: return description_text::invalidScript;
  }
  return description_text::unknownDesktopError;
}

}  // namespace

std::string localizedDescription(const std::exception_ptr& error) {
  try {
    // The pointer must hold an exception: rethrowing a null one is undefined.
    std::rethrow_exception(error);
  } catch (const LayoutError&) {
    return description_text::noGrid;
  } catch (const LayoutCoordinatorError&) {
    return description_text::notConfirmed;
  } catch (const FinderDesktopError& e) {
    return describe(e);
  } catch (const NoSuchLayout& e) {
    return description_text::noLayoutOpen + std::to_string(e.number) +
           description_text::noLayoutMiddle + std::to_string(e.held) +
           description_text::noLayoutClose;
  } catch (const std::system_error& e) {
    // Gives the code's message alone, without the context that what() may add. This handler must
    // stay before the one for std::exception, its base, which would catch it first.
    return e.code().message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return description_text::unknownError;
  }
}

}  // namespace tessary
