// The program's character set: code page 850, the DOS code page of its
// files and screen. Texts are held as these bytes; UTF-8 appears only at a
// terminal (shown and typed) and in names handed to the file system.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

// Unicode code point of every byte from 0x80 up.
inline constexpr std::array<char32_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 0xC8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // 0xE8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// The code point of one byte of the code page.
constexpr char32_t cp850ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char32_t(byte) : kCp850High[byte - 0x80];
}

// The byte of a code point, or -1 when the code page has none.
constexpr int unicodeToCp850(char32_t code) {
  if (code < 0x80) return int(code);
  for (std::size_t i = 0; i < kCp850High.size(); ++i)
    if (kCp850High[i] == code) return int(0x80 + i);
  return -1;
}

// The UTF-8 bytes of the character `code` (below 0x110000, no surrogate)
// in `out`; gives how many (1 to 4). Allocates nothing, so a signal's
// handler may use it too. Raises nothing.
constexpr std::size_t utf8Of(char32_t code, char (&out)[4]) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// Appends the UTF-8 spelling of one code-page byte.
void appendUtf8OfCp850(std::string& out, unsigned char byte);

// A whole text from code page 850 to UTF-8.
std::string cp850ToUtf8(std::string_view text);

namespace detail {

// A UTF-8 string literal, held so it can be a template argument.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  constexpr Utf8Literal(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

template <std::size_t N>
struct Cp850Bytes {
  char bytes[N]{};
  std::size_t length = 0;
};

// Decodes the UTF-8 literal and maps each character to its code-page byte.
// A character the code page lacks stops the compilation.
template <std::size_t N>
consteval Cp850Bytes<N> convertLiteral(const Utf8Literal<N>& in) {
  Cp850Bytes<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {  // the last byte is the terminator of the literal
    unsigned char lead = static_cast<unsigned char>(in.bytes[i]);
    char32_t code = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07;
      extra = 3;
    } else {
      throw "invalid UTF-8 in a text literal";
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(in.bytes[i + k]);
      if ((next & 0xC0) != 0x80) throw "invalid UTF-8 in a text literal";
      code = (code << 6) | (next & 0x3F);
    }
    i += extra + 1;
    int byte = unicodeToCp850(code);
    if (byte < 0) throw "character not in code page 850";
    out.bytes[out.length++] = static_cast<char>(byte);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kCp850Storage = convertLiteral(S);

}  // namespace detail

// "Überlauf"_cp is the text Überlauf as code page 850 bytes, made at compile time.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp() {
  return {detail::kCp850Storage<S>.bytes, detail::kCp850Storage<S>.length};
}

}  // namespace tavrin
