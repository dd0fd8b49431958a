#pragma once
// Handles ("rid") that commands give to a page for values kept on the native
// side, such as an update found by a check. One table per web view.
#include <cstdint>
#include <map>
#include <memory>

#include "umbra/core/guarded.h"

namespace umbra {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  // The resource under rid if it is of type T.
  template <class T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(get_any(rid));
  }
  bool close(std::uint32_t rid);
  // Closes every handle; those still in use are freed when their last user lets go.
  void clear();
  std::size_t size() const;

 private:
  std::shared_ptr<Resource> get_any(std::uint32_t rid) const;

  struct Items {
    std::uint32_t next = 1;
    std::map<std::uint32_t, std::shared_ptr<Resource>> by_id;
  };
  Guarded<Items> items_;
};

}  // namespace umbra
