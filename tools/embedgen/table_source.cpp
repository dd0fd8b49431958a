#include "tools/embedgen/table_source.h"

#include <cstdio>
#include <string_view>

namespace nalvio::embedgen {
namespace {

// A C++ string literal; octal escapes have at most three digits, so no escape
// swallows the character after it.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string view_of(std::string_view text) {
  return "std::string_view(" + quoted(text) + ", " + std::to_string(text.size()) + ")";
}

// The key as a one-line comment: a newline or a final "\" would pull the next line in.
std::string comment_safe(std::string_view key) {
  std::string out(key.substr(0, 200));
  for (char& c : out) {
    if (c < 0x20 || c > 0x7e || c == '\\') c = '?';
  }
  return out;
}

void append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += std::to_string(bytes[i]);
    out += (i % 24 == 23) ? ",\n" : ",";
  }
}

}  // namespace

std::string emit_table_source(const BuiltTable& table) {
  std::string out =
      "// Generated at build time from the web build output by embedgen. Do not edit.\n"
      "#include \"context/embedded/embedded_file_table.h\"\n\n"
      "namespace nalvio::context {\nnamespace {\n\n";

  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    out += "// " + comment_safe(table.entries[i].key) + "\n";
    out += "constexpr std::uint8_t kData" + std::to_string(i) + "[] = {\n";
    append_bytes(out, table.entries[i].compressed);
    out += "};\n";
  }

  if (!table.entries.empty()) {
    out += "\nconstexpr FileEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      out += "    {" + view_of(table.entries[i].key) + ", kData" + std::to_string(i) + "},\n";
    }
    out += "};\n";
    out += "\nconstexpr Displacement kDisplacements[] = {\n";
    for (const context::Displacement& d : table.displacements) {
      out += "    {" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u},\n";
    }
    out += "};\n";
  }
  if (!table.script_hashes.empty()) {
    out += "\nconstexpr ContentHash kScriptHashes[] = {\n";
    for (const std::string& text : table.script_hashes) {
      out += "    {ContentHash::Kind::Script, " + view_of(text) + "},\n";
    }
    out += "};\n";
  }
  out += "\nconstexpr std::uint64_t kHashKey = " + std::to_string(table.hash_key) + "ull;\n";
  out += "\n}  // namespace\n\nEmbeddedFileTable make_embedded_file_table() {\n";
  out += table.entries.empty()
             ? "  PerfectHashMap<FileEntry> files{{}, {}, kHashKey};\n"
             : "  PerfectHashMap<FileEntry> files{kDisplacements, kEntries, kHashKey};\n";
  out += table.script_hashes.empty()
             ? "  std::span<const ContentHash> script_hashes;\n"
             : "  std::span<const ContentHash> script_hashes(kScriptHashes);\n";
  out +=
      "  // No page records hashes of its own: no pairs, no entries, every lookup misses.\n"
      "  PerfectHashMap<PageHashEntry> page_hashes{{}, {}, kHashKey};\n"
      "  return EmbeddedFileTable(files, script_hashes, page_hashes);\n}\n\n"
      "}  // namespace nalvio::context\n";
  return out;
}

}  // namespace nalvio::embedgen
