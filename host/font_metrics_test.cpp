#include "host/font_metrics.h"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

// The measures Qt gave DejaVu Sans (Debian's default sans-serif font) at these sizes.
TEST(FontMetricsTest, MeasuresAsQtDoes) {
  struct Case {
    int pixelSize;
    FontMeasures expected;
  };
  const Case cases[] = {{11, {6, 13}}, {14, {7, 16}}, {17, {9, 20}}, {19, {10, 22}}};
  for (const auto& c : cases) {
    const auto measures = measureFont({"DejaVu Sans", c.pixelSize, false, false});
    if (!measures) GTEST_SKIP() << "DejaVu Sans is not installed";
    EXPECT_EQ(*measures, c.expected) << c.pixelSize;
  }
}

TEST(FontMetricsTest, NoSizeNoMeasures) {
  EXPECT_FALSE(measureFont({"DejaVu Sans", 0, false, false}));
  EXPECT_FALSE(measureFont({"DejaVu Sans", -4, false, false}));
}

}  // namespace
}  // namespace tessary::host
