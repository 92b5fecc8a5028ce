// Tests of the Finder client's guards, in their order, and of what it sends and reads.
#include "desktop/finder_desktop_client.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/testing/examples.h"
#include "desktop/finder_script_protocol.h"
#include "desktop/testing/fake_script_runner.h"
#include "desktop/testing/finder_error_of.h"

namespace tessary {
namespace {

using tessary::testing::errorOf;

using Kind = FinderDesktopError::Kind;
using testing::FakeScriptRunner;

using examples::kNaN;

// readListingResult builds its URLs with this same call, so a listing piece has to keep the
// folder's final "/" to compare equal to kB.
const URL kA = URL::fileURL("/home/me/Desktop/a.txt");
const URL kB = URL::fileURL("/home/me/Desktop/Folder/");

// The runner must stay declared above the client: members are initialized in declaration order,
// and the client's initializer copies the pointer. clientWithSpacing reads the pointer when
// called, so a replaced runner reaches only clients made afterwards.
struct ClientFixture : ::testing::Test {
  FinderDesktopClient clientWithSpacing(double spacing) { return {{spacing}, runner}; }
  std::shared_ptr<FakeScriptRunner> runner = std::make_shared<FakeScriptRunner>();
  FinderDesktopClient client{{112}, runner};
};

TEST_F(ClientFixture, ListsWhatTheListingScriptReturns) {
  // The final "|" leaves a third, empty piece, which is dropped because it does not start with
  // "/": three pieces, two URLs.
  runner->willReturn("/home/me/Desktop/a.txt|/home/me/Desktop/Folder/|");
  EXPECT_EQ(client.desktopItemURLs(), (std::vector<URL>{kA, kB}));
  ASSERT_EQ(runner->scripts().size(), 1u);
  EXPECT_EQ(runner->scripts()[0], listingScript());
  EXPECT_TRUE(client.desktopItemURLs().empty());  // the empty text
}

TEST_F(ClientFixture, ASpacingNotAboveZeroStopsPositionsButNotTheListing) {
  // -0.0 compares equal to zero, so it fails the "greater than zero" test just as 0.0 does.
  for (const double spacing : {0.0, -0.0, -1.0, kNaN}) {
    FinderDesktopClient bad = clientWithSpacing(spacing);
    const FinderDesktopError invalid = FinderDesktopError::of(Kind::invalidConfiguration);
    EXPECT_EQ(errorOf([&] { bad.currentPositions({kA}); }), invalid);
    // The spacing guard comes before the early return for an empty list, so a bad configuration is
    // reported even when there is nothing to do.
    EXPECT_EQ(errorOf([&] { bad.currentPositions({}); }), invalid);
    EXPECT_EQ(errorOf([&] { bad.applyPlacements({{kA, {1, 2}}}); }), invalid);
    EXPECT_EQ(errorOf([&] { bad.applyPlacements({}); }), invalid);
    // The spacing is tested before the placements are looked at.
    EXPECT_EQ(errorOf([&] { bad.applyPlacements({{kA, {kNaN, 2}}}); }), invalid);
    EXPECT_TRUE(runner->scripts().empty());
    bad.desktopItemURLs();
    EXPECT_EQ(runner->scripts().size(), 1u);
    // The listing above was recorded, so the next spacing needs a new runner to start again from
    // no scripts.
    runner = std::make_shared<FakeScriptRunner>();
  }
}

TEST_F(ClientFixture, EmptyListsRunNothing) {
  EXPECT_TRUE(client.currentPositions({}).empty());
  client.applyPlacements({});
  EXPECT_TRUE(runner->scripts().empty());
}

TEST_F(ClientFixture, QueriesPositionsInOneScript) {
  // Splits into "1512,80" and an empty piece: two pieces for two URLs, so the count matches, and
  // kB, whose piece holds no numbers, gets no entry.
  runner->willReturn("1512,80|");
  const PositionMap positions = client.currentPositions({kA, kB});
  EXPECT_EQ(positions, (PositionMap{{kA, {1512, 80}}}));
  ASSERT_EQ(runner->scripts().size(), 1u);
  EXPECT_EQ(runner->scripts()[0], positionQueryScript({kA, kB}));

  // The empty text for one URL is one empty piece: no entry, no error.
  EXPECT_TRUE(client.currentPositions({kA}).empty());
  // One piece for two URLs.
  runner->willReturn("12,34");
  EXPECT_EQ(errorOf([&] { client.currentPositions({kA, kB}); }),
            FinderDesktopError::of(Kind::invalidDesktopState));
}

TEST_F(ClientFixture, AnUnwritableURLRunsNoQuery) {
  const URL web = *URL::parse("https://example.org/x");
  // The whole script is built before the runner is called, so a throw at the second URL discards
  // the text already written for kA.
  EXPECT_EQ(errorOf([&] { client.currentPositions({kA, web}); }),
            FinderDesktopError::of(Kind::invalidFileURL));
  EXPECT_TRUE(runner->scripts().empty());
}

TEST_F(ClientFixture, PlacesEverythingInOneScriptAndPassesCoordinatesThrough) {
  runner->willReturn("ignored result");
  // None of these coordinates is a multiple of the spacing 112, and one is negative: the spacing
  // is only a guard and nothing is rounded or clamped to it.
  const std::vector<DesktopPlacement> placements = {{kA, {1512, 80}}, {kB, {100.25, -3}}};
  client.applyPlacements(placements);
  ASSERT_EQ(runner->scripts().size(), 1u);
  EXPECT_EQ(runner->scripts()[0], placementScript(placements));
  // The line break right after the number shows that no padding zeros follow it.
  EXPECT_NE(runner->scripts()[0].find("to 100.25\n"), std::string::npos);
}

TEST_F(ClientFixture, TheFirstBadPlacementStopsTheBuild) {
  const URL web = *URL::parse("https://example.org/x");
  EXPECT_EQ(errorOf([&] {
              // Statements are built in list order, so the NaN in the third placement is met
              // before the web URL in the fourth. The next case swaps that order and gets the
              // other error.
              client.applyPlacements({{kA, {1, 2}}, {kB, {3, 4}}, {kA, {5, kNaN}}, {web, {1, 1}}});
            }),
            FinderDesktopError::of(Kind::invalidPosition));
  EXPECT_EQ(errorOf([&] {
              client.applyPlacements({{kA, {1, 2}}, {web, {3, 4}}, {kA, {5, kNaN}}});
            }),
            FinderDesktopError::of(Kind::invalidFileURL));
  EXPECT_TRUE(runner->scripts().empty());
}

TEST_F(ClientFixture, RunnerFailuresComeOutUnchanged) {
  for (const FinderDesktopError& failure :
       {FinderDesktopError::scriptFailed("{NSAppleScriptErrorNumber = -1743}"),
        FinderDesktopError::of(Kind::invalidScript)}) {
    runner->willFail(failure);
    // Equality of scriptFailed errors includes the text, so this also checks that the description
    // survives.
    EXPECT_EQ(errorOf([&] { client.desktopItemURLs(); }), failure);
    EXPECT_EQ(errorOf([&] { client.currentPositions({kA}); }), failure);
    EXPECT_EQ(errorOf([&] { client.applyPlacements({{kA, {1, 2}}}); }), failure);
  }
  // Two failures times three operations: a run that fails is recorded too.
  EXPECT_EQ(runner->scripts().size(), 6u);
}

TEST(FinderDesktopConfiguration, EqualWhenTheSpacingsAre) {
  EXPECT_EQ(FinderDesktopConfiguration{112}, FinderDesktopConfiguration{112});
  EXPECT_NE(FinderDesktopConfiguration{112}, FinderDesktopConfiguration{113});
}

}  // namespace
}  // namespace tessary
