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
    // Every member describes itself afresh; nothing is cached.
    for (const _entry& entry : entries_) {
        const _config_node node = entry.subdriver->describe();
        if (node.get_name() == name || node.get_aliases().count(name) != 0)
            return entry.subdriver.get();
    }
    return nullptr;
}

bool _subdriver_pool::conflicts(const _common_subdriver& subdriver) const {
    const _config_node node = subdriver.describe();
    if (find(node.get_name())) return true;
    for (const std::string& alias : node.get_aliases())
        if (find(alias)) return true;
    return false;
}

void _subdriver_pool::add(std::unique_ptr<_common_subdriver> subdriver) {
    ZEL_ASSERT(subdriver != nullptr);
    std::string name = subdriver->describe().get_name();
    if (conflicts(*subdriver)) {
        subdriver.reset();
        raise_logic_error_fmt(
            ZEL_HERE, utils::mformat(utils::translate(
                          "zel_core",
                          "Subdriver pool: subdriver ''{0}'' conflicts with already registered or "
                          "aliased one")) %
                          name);
    }
    entries_.push_back(_entry{std::move(name), std::move(subdriver)});
}

void _subdriver_pool::add(_common_subdriver* subdriver) {
    add(std::unique_ptr<_common_subdriver>(subdriver));
}

namespace {

// The registry of pools by kind name. Pools are filled once at start-up and
// only read afterwards; the lock covers only the map itself, since a lookup
// of a kind not seen before creates its (empty) pool.
using registry_type = std::map<std::string, std::unique_ptr<_subdriver_pool>>;

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

registry_type*& registry_slot() {
    static registry_type* registry = nullptr;
    return registry;
}

void destroy_at_exit() { destroy_subdriver_pools(); }

}  // namespace

_subdriver_pool& get_subdriver_pool(const std::string& kind_name) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    registry_type*& registry = registry_slot();
    if (!registry) {
        static bool exit_hook_set = false;
        if (!exit_hook_set) {
            std::atexit(destroy_at_exit);
            exit_hook_set = true;
        }
        registry = new registry_type;
    }
    std::unique_ptr<_subdriver_pool>& pool = (*registry)[kind_name];
    if (!pool) pool = std::make_unique<_subdriver_pool>();
    return *pool;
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
        std::lock_guard<std::mutex> lock(registry_mutex());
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
