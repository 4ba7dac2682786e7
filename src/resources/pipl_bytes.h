// The PiPL resource's exact bytes, built at compile time from the effect's
// identity. The host reads the effect's name, category, entry point, version
// and flags from it before it loads the code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vocabulary/effect_identity.h"

namespace pipl {

constexpr std::size_t RoundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Data bytes a length-prefixed string occupies: the length byte, the text,
// zero padding to a multiple of 4. The length field counts the padding.
constexpr std::size_t PascalStringSize(std::string_view text) { return RoundUp4(1 + text.size()); }

inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::size_t kPropertyHeaderSize = 16;
inline constexpr std::size_t kPropertyCount = 13;
inline constexpr std::size_t kSize =
    kHeaderSize + kPropertyCount * kPropertyHeaderSize + 4 /* kind */ +
    PascalStringSize(effect_identity::kDisplayName) + PascalStringSize(effect_identity::kCategory) +
    RoundUp4(std::string_view(effect_identity::kEntryPoint).size() + 1) + 4 /* ePVR */ +
    4 /* eSVR */ + 4 /* eVER */ + 4 /* eINF and its padding */ + 4 /* eGLO */ + 4 /* eGL2 */ +
    PascalStringSize(effect_identity::kMatchName) + 4 /* aeFL */ +
    PascalStringSize(effect_identity::kSupportUrl);

using Bytes = std::array<std::uint8_t, kSize>;

class Writer {
 public:
  constexpr explicit Writer(Bytes& out) : out_(out) {}

  constexpr void U16(std::uint16_t v) {
    Byte(v & 0xFF);
    Byte(v >> 8);
  }
  constexpr void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte((v >> (8 * i)) & 0xFF);
  }
  // Four-character codes are 32-bit values with the first character in the
  // most significant byte, so they are stored reversed.
  constexpr void Code(const char (&code)[5]) {
    U32(static_cast<std::uint32_t>(FourCharCode(code)));
  }

  constexpr void PascalString(const char (&key)[5], std::string_view text) {
    const std::size_t length = PascalStringSize(text);
    PropertyHeader(key, length);
    Byte(static_cast<std::uint8_t>(text.size()));
    for (char c : text) Byte(static_cast<std::uint8_t>(c));
    Zeros(length - 1 - text.size());
  }
  constexpr void ZeroTerminatedString(const char (&key)[5], std::string_view text) {
    const std::size_t length = RoundUp4(text.size() + 1);
    PropertyHeader(key, length);
    for (char c : text) Byte(static_cast<std::uint8_t>(c));
    Zeros(length - text.size());
  }
  constexpr void Long(const char (&key)[5], std::uint32_t value) {
    PropertyHeader(key, 4);
    U32(value);
  }
  constexpr void ShortPair(const char (&key)[5], std::uint16_t major, std::uint16_t minor) {
    PropertyHeader(key, 4);
    U16(major);
    U16(minor);
  }
  // A 16-bit value has length 2; the 2 bytes that align the next property
  // follow outside the length.
  constexpr void Short(const char (&key)[5], std::uint16_t value) {
    PropertyHeader(key, 2);
    U16(value);
    Zeros(2);
  }
  constexpr void FourCharValue(const char (&key)[5], const char (&value)[5]) {
    PropertyHeader(key, 4);
    Code(value);
  }

  constexpr std::size_t Written() const { return at_; }

 private:
  constexpr void PropertyHeader(const char (&key)[5], std::size_t length) {
    Code("8BIM");
    Code(key);
    U32(0);
    U32(static_cast<std::uint32_t>(length));
  }
  constexpr void Byte(std::uint32_t b) { out_[at_++] = static_cast<std::uint8_t>(b); }
  constexpr void Zeros(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Byte(0);
  }

  Bytes& out_;
  std::size_t at_ = 0;
};

constexpr Bytes Build() {
  using namespace effect_identity;
  Bytes bytes{};
  Writer w(bytes);
  w.U16(1);
  w.U32(0);  // property-list version
  w.U32(kPropertyCount);
  w.FourCharValue("kind", "eFKT");
  w.PascalString("name", kDisplayName);
  w.PascalString("catg", kCategory);
  w.ZeroTerminatedString("8664", kEntryPoint);
  w.ShortPair("ePVR", kPiplVersionMajor, kPiplVersionMinor);
  w.ShortPair("eSVR", kSpecVersionMajor, kSpecVersionMinor);
  w.Long("eVER", kVersion);
  w.Short("eINF", 0);
  w.Long("eGLO", static_cast<std::uint32_t>(kOutFlags));
  w.Long("eGL2", static_cast<std::uint32_t>(kOutFlags2));
  w.PascalString("eMNA", kMatchName);
  w.Long("aeFL", kPiplReservedInfo);
  w.PascalString("eURL", kSupportUrl);
  if (w.Written() != kSize) throw "PiPL size does not match its layout";
  return bytes;
}

inline constexpr Bytes kBytes = Build();

static_assert(FourCharCode("eFKT") == effect_identity::kKind);
static_assert(kSize == 298 + PascalStringSize(effect_identity::kCategory));

}  // namespace pipl
