// Base64: the RFC 4648 test vectors both ways, and what strict decoding refuses.
#include "persistence/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace tessary {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64Test, Rfc4648VectorsBothWays) {
  const std::vector<std::pair<std::string_view, std::string_view>> vectors{
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
    EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
  }
  // The 24 bits split into sextets 62, 63, 62, 63, so this one vector reaches both characters that
  // the text vectors above never produce.
  EXPECT_EQ(base64Encode({0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64Test, RandomBytesRoundTrip) {
  // The fixed seed makes a failure repeat. Sizes 0 to 63 cover every remainder modulo 3, hence
  // each padding length.
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 64; ++size) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
  }
}

TEST(Base64Test, StrictDecodingRefusesAllButTheCanonicalForm) {
  // "Zh==" and "Zm9=" fail only for leftover bits: "h" is 33 (100001) and "9" is 61 (111101),
  // neither ending in the zeros required.
  for (std::string_view bad : {"Zg", "Zg=", "Zm9vY", "Zg==Zg==", "Z===", "====", "Zm=v",
                               "Zm9v\n", "Zm 9", "Zm9-", "Zm9_", "Zh==", "Zm9=", "Zm\x80v"}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace tessary
