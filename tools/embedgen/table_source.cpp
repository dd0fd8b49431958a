#include "tools/embedgen/table_source.h"

#include <cstdio>
#include <string_view>

namespace nalvio::embedgen {
namespace {

// One character of a C++ string literal. Octal escapes always have three
// digits, so no escape swallows the character after it; "?" is escaped so
// that no pair of them reads as a trigraph to an older compiler.
void append_literal_char(std::string& out, unsigned char c) {
  if (c == '"' || c == '\\' || c == '?') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c >= 0x20 && c < 0x7f) {
    out += static_cast<char>(c);
  } else {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    out += buf;
  }
}

std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) append_literal_char(out, c);
  return out + "\"";
}

// The key as a one-line comment: a newline or a final "\" would pull the next line in.
std::string comment_safe(std::string_view key) {
  std::string out(key.substr(0, 200));
  for (char& c : out) {
    if (c < 0x20 || c > 0x7e || c == '\\') c = '?';
  }
  return out;
}

// The bytes as adjacent string literals, one line each: the compiler reads a
// literal as one token, where a list of numbers costs it a node per byte.
// The array has room for the terminating zero that the literal carries.
void append_byte_array(std::string& out, const std::string& name,
                       const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kBytesPerLine = 64;
  out += "constexpr std::uint8_t " + name + "[" + std::to_string(bytes.size() + 1) + "] =";
  if (bytes.empty()) out += " \"\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kBytesPerLine == 0) out += "\n    \"";
    append_literal_char(out, bytes[i]);
    if (i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == bytes.size()) out += '"';
  }
  out += ";\n";
}

}  // namespace

std::string emit_table_source(const BuiltTable& table) {
  std::string out =
      "// Generated at build time from the web build output by embedgen. Do not edit.\n"
      "#include \"context/embedded/embedded_file_table.h\"\n\n"
      "namespace nalvio::context {\nnamespace {\n\n";

  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    out += "// " + comment_safe(table.entries[i].key) + "\n";
    append_byte_array(out, "kData" + std::to_string(i), table.entries[i].compressed);
  }

  if (!table.entries.empty()) {
    out += "\nconstexpr FileEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      const BuiltFile& e = table.entries[i];
      out += "    {" + literal(e.key) + ", " + std::to_string(e.key.size()) + ", kData" +
             std::to_string(i) + ", " + std::to_string(e.compressed.size()) + "},\n";
    }
    out += "};\n";
    out += "\nconstexpr Displacement kDisplacements[] = {\n";
    for (const context::Displacement& d : table.displacements) {
      out += "    {" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u},\n";
    }
    out += "};\n";
  }
  if (!table.script_hashes.empty()) {
    out += "\nconstexpr StoredHash kScriptHashes[] = {\n";
    for (const std::string& text : table.script_hashes) {
      out += "    {ContentHash::Kind::Script, " + literal(text) + ", " +
             std::to_string(text.size()) + "},\n";
    }
    out += "};\n";
  }
  out += "\nconstexpr std::uint64_t kHashKey = " + std::to_string(table.hash_key) + "ull;\n";
  out += "\n}  // namespace\n\nEmbeddedFileTable make_embedded_file_table() {\n";
  out += table.entries.empty()
             ? "  PerfectHashMap<FileEntry> files{{}, {}, kHashKey};\n"
             : "  PerfectHashMap<FileEntry> files{kDisplacements, kEntries, kHashKey};\n";
  out += table.script_hashes.empty()
             ? "  std::span<const StoredHash> script_hashes;\n"
             : "  std::span<const StoredHash> script_hashes(kScriptHashes);\n";
  out +=
      "  // No page records hashes of its own: no pairs, no entries, every lookup misses.\n"
      "  PerfectHashMap<PageHashEntry> page_hashes{{}, {}, kHashKey};\n"
      "  return EmbeddedFileTable(files, script_hashes, page_hashes);\n}\n\n"
      "}  // namespace nalvio::context\n";
  return out;
}

}  // namespace nalvio::embedgen
