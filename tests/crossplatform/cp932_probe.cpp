// Prints how the ANSI code page converts every single byte, every two-byte
// string (each lead x trail pair among them), lone lead bytes, every BMP code
// unit and 10,240 surrogate pairs, one line each:
//   d HEXBYTES UNITS|fail    e UNITS HEXBYTES
// "platform" asks the platform layer (the build's own conversion); "win32"
// (Windows only) asks the Win32 conversions for code page 932 directly, as
// the Windows build's platform layer calls them. The Windows test stage
// compares the outputs of the Linux build, the Windows build and Win32.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

using Decoder = bool (*)(const std::string&, std::u16string&);
using Encoder = std::string (*)(const std::u16string&);

bool PlatformDecode(const std::string& b, std::u16string& out) { return platform::AnsiToUtf16(b, out); }
std::string PlatformEncode(const std::u16string& t) { return platform::Utf16ToAnsi(t); }

#ifdef _WIN32
constexpr UINT kCodePage = 932;
bool Win32Decode(const std::string& b, std::u16string& out) {
  wchar_t w[16];
  const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, b.data(), static_cast<int>(b.size()), w, 16);
  if (n <= 0) return false;
  out.assign(w, w + n);
  return true;
}
std::string Win32Encode(const std::u16string& t) {
  char out[64];
  const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(t.data()),
                                    static_cast<int>(t.size()), out, sizeof out, nullptr, nullptr);
  return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string("(failed)");
}
#endif

// The lead bytes of code page 932.
bool IsLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string Hex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    s += buf;
  }
  return s.empty() ? "-" : s;
}

std::string Units(const std::u16string& text) {
  std::string s;
  char buf[8];
  for (char16_t c : text) {
    std::snprintf(buf, sizeof buf, "%s%04X", s.empty() ? "" : ".", static_cast<unsigned>(c));
    s += buf;
  }
  return s.empty() ? "-" : s;
}

struct Probe {
  Decoder decode;
  Encoder encode;
  std::string out;

  void D(const std::string& bytes) {
    std::u16string text;
    out += "d " + Hex(bytes) + " " + (decode(bytes, text) ? Units(text) : std::string("fail")) + "\n";
  }
  void E(const std::u16string& text) { out += "e " + Units(text) + " " + Hex(encode(text)) + "\n"; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  Probe p{nullptr, nullptr, {}};
  if (mode == "platform") {
    p.decode = PlatformDecode;
    p.encode = PlatformEncode;
#ifdef _WIN32
  } else if (mode == "win32") {
    p.decode = Win32Decode;
    p.encode = Win32Encode;
#endif
  } else {
    std::fprintf(stderr, "usage: cp932_probe platform|win32\n");
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Every single byte; every two-byte string, each lead x trail pair among them.
  for (int b = 0; b < 256; ++b) p.D(std::string(1, static_cast<char>(b)));
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) p.D({static_cast<char>(a), static_cast<char>(b)});
  }
  // Lone lead bytes: at the end of a text, and at the end of a line.
  for (int b = 0; b < 256; ++b) {
    if (!IsLead(b)) continue;
    const char l = static_cast<char>(b);
    p.D(std::string("ab") + l);
    p.D(std::string("a") + l + "\r\nb");
    p.D(std::string("a") + l + "\n");
  }
  // Every BMP code unit alone (surrogates too), then within ASCII.
  for (int u = 0; u < 0x10000; ++u) p.E(std::u16string(1, static_cast<char16_t>(u)));
  for (int u = 0x80; u < 0x10000; u += 97) p.E(std::u16string(u"a") + static_cast<char16_t>(u) + u"b");
  // Surrogate pairs: every high surrogate with ten low ones, and pairs of
  // the tag and private-use planes; then unpaired and reversed halves.
  for (int hi = 0xD800; hi < 0xDC00; ++hi) {
    for (int k = 0; k < 10; ++k) {
      const char16_t lo = static_cast<char16_t>(0xDC00 + (hi * 37 + k * 103) % 0x400);
      p.E({static_cast<char16_t>(hi), lo});
    }
  }
  p.E({0xDB40, 0xDC01});
  p.E({0xDB40, 0xDC7F});
  p.E({0xDBFF, 0xDFFD});
  p.E({u'x', 0xD800});
  p.E({0xDC00, u'x'});
  p.E({0xDC00, 0xD800});
  std::fwrite(p.out.data(), 1, p.out.size(), stdout);
  return 0;
}
