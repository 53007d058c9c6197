#include <zel/common_driver/common_driver.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace zel::common_driver {

_common_subdriver::~_common_subdriver() = default;

_subdriver_pool::_subdriver_pool() = default;
_subdriver_pool::~_subdriver_pool() = default;

_common_subdriver* _subdriver_pool::find(const std::string& name) const {
    const auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
}

namespace {

// The name or alias of the node that the pool already knows, the name first
// and then the aliases in ascending order; null when none.
const std::string* taken_name(const _config_node& node,
                              const std::map<std::string, _common_subdriver*, std::less<>>& names) {
    if (names.count(node.get_name())) return &node.get_name();
    for (const std::string& alias : node.get_aliases())
        if (names.count(alias)) return &alias;
    return nullptr;
}

}  // namespace

bool _subdriver_pool::conflicts(const _common_subdriver& subdriver) const {
    return taken_name(subdriver.describe(), names_) != nullptr;
}

void _subdriver_pool::add(std::unique_ptr<_common_subdriver> subdriver) {
    ZEL_ASSERT(subdriver != nullptr);
    const _config_node node = subdriver->describe();
    if (taken_name(node, names_)) {
        subdriver.reset();
        raise_logic_error_fmt(
            ZEL_HERE, utils::mformat(utils::translate(
                          "zel_core",
                          "Subdriver pool: subdriver ''{0}'' conflicts with already registered or "
                          "aliased one")) %
                          node.get_name());
    }
    _common_subdriver* member = subdriver.get();
    // The member is stored first, then its names: a failure on the way
    // (out of memory) leaves neither the member nor a name of it behind.
    entries_.push_back(_entry{node.get_name(), std::move(subdriver)});
    try {
        // A node may name itself among its aliases; the first entry stays.
        names_.emplace(node.get_name(), member);
        for (const std::string& alias : node.get_aliases()) names_.emplace(alias, member);
    } catch (...) {
        std::erase_if(names_, [member](const auto& name) { return name.second == member; });
        entries_.pop_back();
        throw;
    }
}

void _subdriver_pool::add(_common_subdriver* subdriver) {
    add(std::unique_ptr<_common_subdriver>(subdriver));
}

namespace {

// The registry of pools by kind name, with the fills that wait for the first
// use of their pool. Pools are filled once and only read afterwards; the
// lock covers the map, the creation of a pool and its fill, so a thread that
// uses a pool while another fills it waits and then finds it full. It is
// recursive: a member being built may use a pool of another kind.
struct _pool_slot {
    std::unique_ptr<_subdriver_pool> pool;
    std::vector<pool_fill> waiting;
};
using registry_type = std::map<std::string, _pool_slot, std::less<>>;

std::recursive_mutex& registry_mutex() {
    static std::recursive_mutex m;
    return m;
}

registry_type*& registry_slot() {
    static registry_type* registry = nullptr;
    return registry;
}

void destroy_at_exit() { destroy_subdriver_pools(); }

// The slot of that kind, created if needed; under the registry lock.
_pool_slot& slot_of(const std::string& kind_name) {
    registry_type*& registry = registry_slot();
    if (!registry) {
        static bool exit_hook_set = false;
        if (!exit_hook_set) {
            std::atexit(destroy_at_exit);
            exit_hook_set = true;
        }
        registry = new registry_type;
    }
    return (*registry)[kind_name];
}

// Runs the fills that wait for this pool, each once (taken from the list
// before it runs, so an error does not run it again); under the lock.
void run_waiting(_pool_slot& slot) {
    while (!slot.waiting.empty()) {
        const pool_fill fill = slot.waiting.front();
        slot.waiting.erase(slot.waiting.begin());
        fill(*slot.pool);
    }
}

}  // namespace

_subdriver_pool& get_subdriver_pool(const std::string& kind_name) {
    std::lock_guard<std::recursive_mutex> lock(registry_mutex());
    _pool_slot& slot = slot_of(kind_name);
    if (!slot.pool) slot.pool = std::make_unique<_subdriver_pool>();
    run_waiting(slot);
    return *slot.pool;
}

void register_on_first_use(const std::string& kind_name, pool_fill fill) {
    ZEL_ASSERT(fill != nullptr);
    std::lock_guard<std::recursive_mutex> lock(registry_mutex());
    _pool_slot& slot = slot_of(kind_name);
    if (!slot.pool && slot.waiting.empty()) {
        slot.waiting.push_back(fill);
        return;
    }
    if (!slot.pool) slot.pool = std::make_unique<_subdriver_pool>();
    slot.waiting.push_back(fill);
    run_waiting(slot);
}

void register_subdriver(const std::string& kind_name,
                        std::unique_ptr<_common_subdriver> subdriver) {
    get_subdriver_pool(kind_name).add(std::move(subdriver));
}

void register_subdriver(const std::string& kind_name, _common_subdriver* subdriver) {
    register_subdriver(kind_name, std::unique_ptr<_common_subdriver>(subdriver));
}

void destroy_subdriver_pools() {
    registry_type* registry = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(registry_mutex());
        std::swap(registry, registry_slot());
    }
    delete registry;  // each pool deletes its subdrivers
}

_common_driver::~_common_driver() = default;

std::string _common_driver::kind_name() const { return std::string(); }

_common_driver::_common_driver(const _common_driver& other) {
    std::lock_guard<std::mutex> lock(other.mutex_);
    kind_name_ = other.kind_name_;
}

_common_driver& _common_driver::operator=(const _common_driver& other) {
    if (this != &other) {
        std::string name;
        {
            std::lock_guard<std::mutex> lock(other.mutex_);
            name = other.kind_name_;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        kind_name_ = std::move(name);
    }
    return *this;
}

_subdriver_pool& _common_driver::get_pool() const {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kind_name_.empty()) kind_name_ = kind_name();
        name = kind_name_;
    }
    return get_subdriver_pool(name);
}

}  // namespace zel::common_driver
