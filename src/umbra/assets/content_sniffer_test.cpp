/*
 * Table-driven checks of sniff_content_type and choose_content_type. Each case pairs a body, and
 * for the latter a request path, with the expected result, and each failure is labelled with its
 * case name or path. Bodies that only resemble weak signatures, common text assets and the empty
 * body must stay unrecognised.
 */
#include "umbra/assets/content_sniffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "umbra/assets/content_type.h"

namespace umbra {
namespace {

// Copies the text bytes, embedded zeros included, into the vector form the functions take.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

using namespace std::literals;

struct SniffCase {
  const char* name;
  std::string_view body;
  std::optional<std::string_view> type;
};

TEST(ContentSniffer, RecognisesFormatsByTheirLeadingBytes) {
  // Bytes 6 to 9 are zero and bytes 14 to 17 hold 0x28 little-endian, one of the sizes is_bmp
  // accepts. The 40 trailing zeros only pad the body.
  const std::string bmp = "BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + std::string(40, '\0');
  std::string pe(128, '\0');
  // Byte 60 holds 64, so le32 at 60 gives 64 and is_portable_executable looks there for the
  // signature placed on the next line. With 128 bytes the signature stays inside the body.
  pe[0] = 'M', pe[1] = 'Z', pe[60] = 64;
  pe.replace(64, 4, "PE\0\0"sv);
  // 300 bytes, so the marker at 257 to 261 fits inside the body.
  std::string tar(300, '\0');
  tar.replace(257, 5, "ustar");

  const SniffCase cases[] = {
      {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
      {"gif", "GIF89a\1\0\1\0"sv, "image/gif"},
      {"webp", "RIFF\0\0\0\0WEBPVP8 "sv, "image/webp"},
      {"wav", "RIFF\0\0\0\0WAVEfmt "sv, "audio/x-wav"},
      {"ico", "\0\0\1\0\1\0"sv, "image/vnd.microsoft.icon"},
      {"bmp", bmp, "image/bmp"},
      {"mp3", "ID3\4\0"sv, "audio/mpeg"},
      {"ogg", "OggS\0"sv, "audio/ogg"},
      {"mp4",
       "\0\0\0\x18"
       "ftypisom\0\0\0\0"sv,
       "video/mp4"},
      {"avif",
       "\0\0\0\x1C"
       "ftypavif\0\0\0\0"sv,
       "image/avif"},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
      {"woff2", "wOF2\0\1\0\0"sv, "font/woff2"},
      {"ttf", "\0\1\0\0\0\x10"sv, "font/ttf"},
      {"zip", "PK\x03\x04\x14\0"sv, "application/zip"},
      {"gzip", "\x1F\x8B\x08\0"sv, "application/gzip"},
      {"tar", tar, "application/x-tar"},
      {"pdf", "%PDF-1.7\n"sv, "application/pdf"},
      {"elf",
       "\x7F"
       "ELF\2\1\1"sv,
       "application/x-executable"},
      {"pe", pe, "application/vnd.microsoft.portable-executable"},
      {"wasm", "\0asm\1\0\0\0"sv, "application/wasm"},
      {"shell", "#!/bin/sh\necho hola\n"sv, "text/x-shellscript"},
      {"xml", "  <?xml version=\"1.0\"?><a/>"sv, "text/xml"},
      // Text that merely opens like a weak signature stays unrecognised.
      {"text opening with BM", "BMW,Serie 3,2019\n"sv, std::nullopt},
      {"text opening with MZ", "MZ-Lagerliste;\n"sv, std::nullopt},
      {"javascript", "export const env={}"sv, std::nullopt},
      {"css", ":root { color: red; }"sv, std::nullopt},
      {"json", "{\"version\":\"1.153.0\"}"sv, std::nullopt},
      {"empty", ""sv, std::nullopt},
  };
  for (const SniffCase& c : cases) {
    const auto body = bytes(c.body);
    EXPECT_EQ(sniff_content_type(body), c.type) << c.name;
  }
}

// Each case probes one condition of is_html: an opening from the list in any letter case, after
// tab, newline, form feed, return or space, followed by a space or ">".
TEST(ContentSniffer, HtmlRuleNeedsAKnownOpeningThenSpaceOrBracket) {
  const SniffCase cases[] = {
      {"doctype", "<!DOCTYPE html>\n<html>", "text/html"},
      {"leading white space", "\t\n\f\r <html lang=\"es\">", "text/html"},
      {"mixed case", "<HtMl>", "text/html"},
      {"comment", "<!-- x -->", "text/html"},
      {"short tag a", "<a href=\"/\">", "text/html"},
      {"short tag p", "<p>hola</p>", "text/html"},
      {"br", "<br>", "text/html"},
      {"tag followed by a letter", "<ahref>", std::nullopt},
      {"bold needs space or bracket", "<button>", std::nullopt},
      {"tag at the very end", "<html", std::nullopt},
      {"tag followed by slash", "<br/>", std::nullopt},
      {"svg is not html", "<svg xmlns=\"http://www.w3.org/2000/svg\">", std::nullopt},
      {"vertical tab is not white space", "\v<html>", std::nullopt},
  };
  for (const SniffCase& c : cases) {
    const auto body = bytes(c.body);
    EXPECT_EQ(sniff_content_type(body), c.type) << c.name;
  }
}

struct TypeCase {
  std::string_view body;
  std::string_view path;
  std::string_view type;
};

// The sniffed type wins unless the path ends in ".svg". A body of "x" sniffs as nothing, so those
// rows test the suffix table alone. In those rows "A.JS", an unlisted suffix, a dot inside a
// folder name and an empty path all fall to text/html.
TEST(ChooseContentType, SniffedTypeFirstThenSuffixThenHtml) {
  const TypeCase cases[] = {
      // The body wins over the suffix.
      {"\x89PNG\r\n\x1A\n"sv, "favicon.ico", "image/png"},
      {"\xFF\xD8\xFF\xE0"sv, "nalvio-food-banner.png", "image/jpeg"},
      {"<!DOCTYPE html>"sv, "_app/immutable/chunks/gone.js", "text/html"},
      // ".svg" is never sniffed, even when it looks like something else.
      {"<?xml version=\"1.0\"?><svg/>"sv, "icons/varnel/icon.svg", "image/svg+xml"},
      {"<html> "sv, "a.svg", "image/svg+xml"},
      // Suffix table, letter case exact.
      {"x"sv, "app.js", "text/javascript"},
      {"x"sv, "m.mjs", "text/javascript"},
      {"x"sv, "a.css", "text/css"},
      {"x"sv, "a.styl", "text/css"},
      {"x"sv, "p.csv", "text/csv"},
      {"x"sv, "m.json", "application/json"},
      {"x"sv, "m.jsonld", "application/ld+json"},
      {"x"sv, "f.ico", "image/vnd.microsoft.icon"},
      {"x"sv, "b.bin", "application/octet-stream"},
      {"x"sv, "v.mp4", "video/mp4"},
      {"x"sv, "r.rtf", "application/rtf"},
      {"x"sv, "t.txt", "text/plain"},
      {"x"sv, "A.JS", "text/html"},
      {"x"sv, "manifest.webmanifest", "text/html"},
      {"x"sv, "ventas/nueva", "text/html"},
      {"x"sv, "dir.js/file", "text/html"},
      {"x"sv, "", "text/html"},
  };
  for (const TypeCase& c : cases) {
    const auto body = bytes(c.body);
    EXPECT_EQ(choose_content_type(body, c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace umbra
