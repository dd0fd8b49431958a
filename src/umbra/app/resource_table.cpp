/*
 * Keeps shared resources under numbered handles, and every member reaches the map and the counter
 * only through the guarded lock.
 */
#include "umbra/app/resource_table.h"

namespace umbra {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  auto items = items_.lock();
  // Ids start at 1 and only grow, so a closed id is not handed out again before the counter wraps
  // around.
  std::uint32_t rid = items->next++;
  items->by_id.emplace(rid, std::move(resource));
  return rid;
}

bool ResourceTable::close(std::uint32_t rid) { return items_.lock()->by_id.erase(rid) > 0; }

void ResourceTable::clear() {
  std::map<std::uint32_t, std::shared_ptr<Resource>> gone;
  gone.swap(items_.lock()->by_id);
  // Freed outside the lock: a resource's destructor may reach the table.
}

std::size_t ResourceTable::size() const { return items_.lock()->by_id.size(); }

std::shared_ptr<Resource> ResourceTable::get_any(std::uint32_t rid) const {
  auto items = items_.lock();
  auto it = items->by_id.find(rid);
  return it == items->by_id.end() ? nullptr : it->second;
}

}  // namespace umbra
