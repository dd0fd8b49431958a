#include "umbra/app/resource_table.h"

namespace umbra {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mu_);
  std::uint32_t rid = next_++;
  items_.emplace(rid, std::move(resource));
  return rid;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::lock_guard lock(mu_);
  return items_.erase(rid) > 0;
}

void ResourceTable::clear() {
  std::map<std::uint32_t, std::shared_ptr<Resource>> gone;
  {
    std::lock_guard lock(mu_);
    gone.swap(items_);
  }
  // Freed outside the lock: a resource's destructor may reach the table.
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

std::shared_ptr<Resource> ResourceTable::get_any(std::uint32_t rid) const {
  std::lock_guard lock(mu_);
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
}

}  // namespace umbra
