/*
 * Unpacks an in-memory zip into a folder in two passes. The first pass reads every entry's name
 * and refuses unsafe names and Unix symbolic links. The second pass creates parent folders and
 * writes files through platform::NewFile. Because of this order, a bad entry stops the unpack
 * before anything is written. System error codes become text of the form "<strerror text> (os
 * error <n>)".
 */
#include "umbra/facilities/updater/zip_unpack.h"

#include <zip.h>

#include <cstring>
#include <memory>
#include <vector>

#include "umbra/platform/files.h"

namespace umbra::updater {
namespace {

std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string zip_error_text(zip_error_t* e) { return zip_error_strerror(e); }

struct ZipCloser {
  // zip_discard closes without writing anything back, matching the read-only open.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool is_link(zip_t* z, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  // When the attributes cannot be read, the entry is treated as not a link.
  if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
  // The Unix mode sits in the high half: its file type bits, then a link's type.
  constexpr zip_uint32_t kTypeBits = 0170000, kLink = 0120000;
  // Only entries made on Unix are checked. Example: a link with mode 0120777 has attributes
  // 0xA1FF0000; shifting right by 16 gives 0120777, and masking with 0170000 gives 0120000, a
  // link.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeBits) == kLink;
}

// Makes every directory on the way to path (relative to folder).
Status make_parents(const std::string& folder, std::string_view relative) {
  // Each '/' ends one prefix: "a/b/c.txt" makes folder/a, then folder/a/b, while a name with no
  // slash makes nothing. Since make_folder counts an existing folder as success, repeating a
  // prefix across entries is harmless.
  for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
       slash = relative.find('/', slash + 1)) {
    std::string dir = folder + "/" + std::string(relative.substr(0, slash));
    if (auto e = platform::make_folder(dir)) return make_error(os_error(e.value()));
  }
  return ok_status();
}

Status write_entry(zip_t* z, zip_uint64_t index, const std::string& path) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, index, 0));
  if (!in) return make_error(zip_error_text(zip_get_error(z)));
  platform::NewFile out(path);
  if (auto e = out.open_error()) return make_error(os_error(e.value()));
  // Reading in 256 KiB chunks means a large entry is not held whole in memory.
  std::vector<char> chunk(256 * 1024);
  Status result = ok_status();
  while (true) {
    zip_int64_t n = zip_fread(in.get(), chunk.data(), chunk.size());
    if (n < 0) {
      result = make_error(zip_error_text(zip_file_get_error(in.get())));
      break;
    }
    if (n == 0) break;
    auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::size_t>(n));
    if (auto e = out.write(bytes)) {
      result = make_error(os_error(e.value()));
      break;
    }
  }
  // The file is closed even after a read or write failure; a close error is reported only if
  // nothing failed before it, so the first error wins.
  if (auto e = out.close(); e && result) result = make_error(os_error(e.value()));
  return result;
}

}  // namespace

bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // Any name whose second character is a colon, such as "C:x", is refused, whatever its first
  // character.
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  std::size_t start = 0;
  // The <= test lets the part after the last separator be checked too. For "a/../b", the parts are
  // "a", "..", "b", and the second is refused; a trailing separator gives an empty last part,
  // which passes.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return false;
    if (part.find('\0') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

Status unpack_zip(std::span<const std::uint8_t> archive, const std::string& folder) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return make_error(text);
  }
  std::unique_ptr<zip_t, ZipCloser> z(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!z) {
    zip_source_free(source);
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return make_error(text);
  }
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(z.get(), 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry whose stat fails or has no name stops the unpack with the archive's error text.
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME))
      return make_error(zip_error_text(zip_get_error(z.get())));
    std::string name = st.name;
    if (!safe_entry_name(name))
      return make_error("the update archive holds an entry outside its folder: " + name);
    if (is_link(z.get(), static_cast<zip_uint64_t>(i)))
      return make_error("the update archive holds a link, which is not unpacked: " + name);
    names.push_back(std::move(name));
  }

  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    // Parents are made before the folder-entry check, so "dir/" still gets folder/dir created. The
    // empty name was refused in the first pass, so back() below has a character to read.
    if (auto s = make_parents(folder, name); !s) return s;
    if (name.back() == '/') continue;  // a folder entry; made above
    if (auto s = write_entry(z.get(), static_cast<zip_uint64_t>(i), folder + "/" + name); !s)
      return s;
  }
  return ok_status();
}

}  // namespace umbra::updater
