/*
 * Names a body's format from its opening bytes by trying rules in a fixed order and returning the
 * first type that matches. The fixed-offset table kSignatures is scanned first. Then come the
 * checks that need more than one field: RIFF, ISO media, BMP, bzip2, PE and Matroska. Last come
 * the text kinds: shebang, XML and HTML. Every read goes through has_at or follows a size check,
 * so short or empty bodies simply match nothing and yield nullopt.
 */
#include "umbra/assets/content_sniffer.h"

#include <array>

namespace umbra {
namespace {

using Bytes = std::span<const std::uint8_t>;

// True only when all of sig fits inside b from offset on and every byte is equal. A body too short
// for the signature never matches, so callers can probe any offset without their own bounds check.
bool has_at(Bytes b, std::size_t offset, std::string_view sig) {
  if (b.size() < offset + sig.size()) return false;
  for (std::size_t i = 0; i < sig.size(); ++i) {
    if (b[offset + i] != static_cast<std::uint8_t>(sig[i])) return false;
  }
  return true;
}

// Reads four bytes at offset as a little-endian unsigned value, so bytes 01 02 00 00 give 513.
// There is no bounds check, so each caller first makes sure offset + 4 <= size.
std::uint32_t le32(Bytes b, std::size_t offset) {
  return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) |
         (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

// Formats recognised by fixed bytes at a fixed offset.
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// The first entry that matches wins. Entries whose bytes are split into two adjacent literals stop
// a hex escape from swallowing the next characters, which are themselves hex digits. The sv suffix
// keeps embedded zero bytes in each length.
constexpr std::array kSignatures{
    // pictures
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "II*\0"sv, "image/tiff"sv},
    Signature{0, "MM\0*"sv, "image/tiff"sv},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"sv},
    Signature{0, "\xFF\x0A"sv, "image/jxl"sv},
    // audio
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"sv},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"sv},
    Signature{0, "\xFF\xF2"sv, "audio/mpeg"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "fLaC"sv, "audio/x-flac"sv},
    Signature{0, "MThd"sv, "audio/midi"sv},
    Signature{0, "#!AMR"sv, "audio/amr"sv},
    // video
    Signature{0, "FLV\x01"sv, "video/x-flv"sv},
    // fonts
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    // archives
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"sv},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"sv},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"sv},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"sv},
    Signature{257, "ustar"sv, "application/x-tar"sv},
    Signature{0, "\0asm"sv, "application/wasm"sv},
    // documents
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "{\\rtf"sv, "application/rtf"sv},
    Signature{0, "%!PS"sv, "application/postscript"sv},
    Signature{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"sv},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"sv},
    // executables
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"sv},
    Signature{0, "\xFE\xED\xFA\xCE"sv, "application/x-mach-binary"sv},
    Signature{0, "\xFE\xED\xFA\xCF"sv, "application/x-mach-binary"sv},
    Signature{0, "\xCE\xFA\xED\xFE"sv, "application/x-mach-binary"sv},
    Signature{0, "\xCF\xFA\xED\xFE"sv, "application/x-mach-binary"sv},
    Signature{0, "dex\n"sv, "application/vnd.android.dex"sv},
};

// RIFF containers name their kind at offset 8.
std::optional<std::string_view> sniff_riff(Bytes b) {
  // The kind is read from bytes 8 to 11, and has_at makes a RIFF body shorter than 12 bytes return
  // nullopt.
  if (!has_at(b, 0, "RIFF")) return std::nullopt;
  if (has_at(b, 8, "WEBP")) return "image/webp";
  if (has_at(b, 8, "WAVE")) return "audio/x-wav";
  if (has_at(b, 8, "AVI ")) return "video/x-msvideo";
  return std::nullopt;
}

// ISO base media files: a "ftyp" box whose major brand says what they hold.
std::optional<std::string_view> sniff_iso_media(Bytes b) {
  // has_at already guarantees 8 bytes; the size test also guarantees the four brand bytes at 8 to
  // 11 that are read next.
  if (!has_at(b, 4, "ftyp") || b.size() < 12) return std::nullopt;
  const std::string_view brand(reinterpret_cast<const char*>(b.data() + 8), 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "mif1") return "image/heif";
  if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
  if (brand == "qt  ") return "video/quicktime";
  if (brand == "3gp4" || brand == "3gp5" || brand == "3g2a") return "video/3gpp";
  // Any other ftyp brand, such as "isom", is taken as MP4 video.
  return "video/mp4";
}

// "BM" alone opens plenty of text; ask for the reserved zero words and a known
// header size as well.
bool is_bmp(Bytes b) {
  // At least 18 bytes, so both le32 reads, at offsets 6 and 14, stay inside the body.
  if (!has_at(b, 0, "BM") || b.size() < 18) return false;
  if (le32(b, 6) != 0) return false;
  const std::uint32_t header = le32(b, 14);
  return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
         header == 108 || header == 124;
}

// "MZ" alone is too weak as well: follow e_lfanew to the "PE\0\0" signature.
bool is_portable_executable(Bytes b) {
  // 64 bytes cover the four-byte offset read at 60.
  if (!has_at(b, 0, "MZ") || b.size() < 64) return false;
  const std::uint32_t pe = le32(b, 60);
  // Because size >= 64, size - 4 cannot underflow. The explicit length 4 is needed because a plain
  // literal would stop at its first zero byte.
  return pe <= b.size() - 4 && has_at(b, pe, std::string_view("PE\0\0", 4));
}

// has_at guarantees only three bytes, so size > 3 is needed before reading b[3], which must be '1'
// to '9'.
bool is_bzip2(Bytes b) { return has_at(b, 0, "BZh") && b.size() > 3 && b[3] >= '1' && b[3] <= '9'; }

bool is_matroska(Bytes b) { return has_at(b, 0, "\x1A\x45\xDF\xA3"); }

// Looks for needle starting anywhere in the first limit bytes, or in the whole body if it is
// shorter; the needle must also end within that range.
bool contains(Bytes b, std::size_t limit, std::string_view needle) {
  const std::size_t end = b.size() < limit ? b.size() : limit;
  for (std::size_t i = 0; i + needle.size() <= end; ++i) {
    if (has_at(b, i, needle)) return true;
  }
  return false;
}

// Only a to z are changed, so comparing with the upper-case openings ignores letter case for ASCII
// letters and is exact for every other byte.
char ascii_upper(std::uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

// Vertical tab is left out, so a body that opens with it is neither HTML nor XML.
bool is_html_space(std::uint8_t c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

constexpr std::array<std::string_view, 17> kHtmlOpenings{"<!DOCTYPE HTML",
                                                         "<HTML",
                                                         "<HEAD",
                                                         "<SCRIPT",
                                                         "<IFRAME",
                                                         "<H1",
                                                         "<DIV",
                                                         "<FONT",
                                                         "<TABLE",
                                                         "<A",
                                                         "<STYLE",
                                                         "<TITLE",
                                                         "<B",
                                                         "<BODY",
                                                         "<BR",
                                                         "<P",
                                                         "<!--"};

// After leading white space, one of the openings in any letter case,
// followed by a space or ">".
bool is_html(Bytes b) {
  std::size_t start = 0;
  while (start < b.size() && is_html_space(b[start])) ++start;
  for (std::string_view opening : kHtmlOpenings) {
    // One byte past the opening must exist, so "<html" at the very end of the body does not match.
    if (b.size() < start + opening.size() + 1) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      same = ascii_upper(b[start + i]) == opening[i];
    }
    // The following byte must be a space or ">". This keeps "<B" from matching "<button>" and "<A"
    // from matching "<ahref>", and it also rejects "<br/>" and "<!--x".
    const std::uint8_t next = b[start + opening.size()];
    if (same && (next == ' ' || next == '>')) return true;
  }
  return false;
}

// Allows the same leading white space as HTML, then needs "<?xml" in exact lower case.
bool is_xml(Bytes b) {
  std::size_t start = 0;
  while (start < b.size() && is_html_space(b[start])) ++start;
  return has_at(b, start, "<?xml");
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body) {
  // The table comes before every other rule, so a body opening with "#!AMR" is reported as AMR
  // audio before the shebang rule can call it a shell script.
  for (const Signature& s : kSignatures) {
    if (has_at(body, s.offset, s.bytes)) return s.type;
  }
  if (auto riff = sniff_riff(body)) return riff;
  if (auto iso = sniff_iso_media(body)) return iso;
  if (is_bmp(body)) return "image/bmp";
  if (is_bzip2(body)) return "application/x-bzip2";
  if (is_portable_executable(body)) return "application/vnd.microsoft.portable-executable";
  if (is_matroska(body)) return contains(body, 64, "webm") ? "video/webm" : "video/x-matroska";
  if (has_at(body, 0, "#!")) return "text/x-shellscript";
  if (is_xml(body)) return "text/xml";
  if (is_html(body)) return "text/html";
  // Empty input also ends here, since every rule above needs at least two bytes.
  return std::nullopt;
}

}  // namespace umbra
