// The PiPL resource's layout and its agreement with global setup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/pipl_bytes.h"
#include "vocabulary/effect_identity.h"

namespace {

// Reads four bytes with the lowest first: the loop starts at the highest byte and shifts it up.
// The caller keeps at + 3 inside the resource.
std::uint32_t U32At(std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | pipl::kBytes[at + i];
  return v;
}

std::string BytesAt(std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(pipl::kBytes.data() + at), n);
}

// The offset is that of the property's signature, so its value starts 16 bytes later. The length
// is the stored one, without padding.
struct Property {
  std::size_t offset;
  std::string key;  // as stored: reversed
  std::uint32_t length;
};

// Follows the stored lengths from the first property, right behind the 10-byte header.
std::vector<Property> Walk() {
  std::vector<Property> properties;
  std::size_t at = 10;
  for (std::uint32_t i = 0; i < U32At(6); ++i) {
    EXPECT_EQ(BytesAt(at, 4), "MIB8");
    EXPECT_EQ(U32At(at + 8), 0u);
    const std::uint32_t length = U32At(at + 12);
    properties.push_back({at, BytesAt(at + 4, 4), length});
    // Values are padded to a multiple of 4 but their lengths are not: a length of 2 advances by 16
    // + 4 = 20.
    at += 16 + ((length + 3) & ~3u);
  }
  EXPECT_EQ(at, pipl::kBytes.size()) << "no bytes after the last property";
  return properties;
}

TEST(Pipl, HeaderAndPropertyLayout) {
  EXPECT_EQ(pipl::kBytes[0], 1);
  EXPECT_EQ(pipl::kBytes[1], 0);
  EXPECT_EQ(U32At(2), 0u);
  EXPECT_EQ(U32At(6), 13u);
  const std::size_t category = std::strlen(effect_identity::kCategory);
  // 298 is the header's 10 bytes, 13 property heads of 16 and 80 bytes of the other values. The
  // category adds its length byte and text, rounded up to 4.
  EXPECT_EQ(pipl::kBytes.size(), 298 + ((1 + category + 3) & ~std::size_t{3}));

  const std::vector<Property> p = Walk();
  const char* keys[] = {"dnik", "eman", "gtac", "4668", "RVPe", "RVSe", "REVe",
                        "FNIe", "OLGe", "2LGe", "ANMe", "LFea", "LRUe"};
  // Fatal, because the loop below indexes 13 entries.
  ASSERT_EQ(p.size(), 13u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(p[i].key, keys[i]);
  EXPECT_EQ(p[0].offset, 10u);
  EXPECT_EQ(p[1].offset, 30u);
  EXPECT_EQ(p[2].offset, 62u);
  EXPECT_EQ(p[7].length, 2u) << "info flags are a 16-bit value";
  EXPECT_EQ(p[8].offset - p[7].offset, 20u);
  EXPECT_EQ(U32At(p[7].offset + 16), 0u) << "the value and its 2 padding bytes are zero";
}

TEST(Pipl, Values) {
  const std::vector<Property> p = Walk();
  EXPECT_EQ(BytesAt(p[0].offset + 16, 4), "TKFe");
  EXPECT_EQ(p[1].length, 16u);
  // The count byte 13 covers the text, and two zeros fill up 16 bytes. The explicit size keeps
  // those zeros in the string.
  EXPECT_EQ(BytesAt(p[1].offset + 16, 16), std::string("\x0dZQ Pantoglide\0\0", 16));
  const std::string category = effect_identity::kCategory;
  EXPECT_EQ(pipl::kBytes[p[2].offset + 16], category.size());
  EXPECT_EQ(BytesAt(p[2].offset + 17, category.size()), category);
  EXPECT_EQ(p[3].length, 12u);
  // Unlike the names, this string has no length byte in front and ends in zeros.
  EXPECT_EQ(BytesAt(p[3].offset + 16, 12), std::string("EffectMain\0\0", 12));
  EXPECT_EQ(BytesAt(p[4].offset + 16, 4), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(BytesAt(p[5].offset + 16, 4), std::string("\x0d\0\x1d\0", 4));
  EXPECT_EQ(BytesAt(p[10].offset + 16, 16), std::string("\x0dZQ_Pantoglide\0\0", 16));
  EXPECT_EQ(U32At(p[11].offset + 16), 0u);
  EXPECT_EQ(p[12].length, 4u) << "an empty string is its length byte and 3 zero bytes";
  EXPECT_EQ(U32At(p[12].offset + 16), 0u);
}

TEST(Pipl, AgreesWithGlobalSetup) {
  const std::vector<Property> p = Walk();
  // The literals pin the stored values and the constants below must match them, so a new version
  // or flag has to change in all three places.
  EXPECT_EQ(U32At(p[6].offset + 16), 525825u);
  EXPECT_EQ(U32At(p[8].offset + 16), 4u);
  EXPECT_EQ(U32At(p[9].offset + 16), 0x8001401u);
  EXPECT_EQ(U32At(p[6].offset + 16), effect_identity::kVersion);
  EXPECT_EQ(U32At(p[8].offset + 16), static_cast<std::uint32_t>(effect_identity::kOutFlags));
  EXPECT_EQ(U32At(p[9].offset + 16), static_cast<std::uint32_t>(effect_identity::kOutFlags2));
}

}  // namespace
