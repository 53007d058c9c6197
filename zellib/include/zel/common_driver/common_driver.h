// Driver pools: process-wide pools of pluggable parts (file readers, file
// writers, transformations), one pool per kind of driver, found by kind name
// ("input_driver", "output_driver", "transformation_driver").
#pragma once

#include <zel/config_node.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel::common_driver {

// A member of a driver pool: it describes itself (name, aliases, translated
// description, declared parameters), the same way every time.
class _common_subdriver {
public:
    virtual ~_common_subdriver();
    virtual _config_node describe() const = 0;
};

// The members of one kind, in registration order. Owns its subdrivers.
class _subdriver_pool {
public:
    struct _entry {
        std::string name;  // the name under which the subdriver was registered
        std::unique_ptr<_common_subdriver> subdriver;
    };
    using entries_type = std::vector<_entry>;
    using const_iterator = entries_type::const_iterator;

    _subdriver_pool();
    _subdriver_pool(const _subdriver_pool&) = delete;
    _subdriver_pool& operator=(const _subdriver_pool&) = delete;
    ~_subdriver_pool();

    // Takes ownership. A subdriver whose name or one of whose aliases is
    // already found in the pool is destroyed and _nvserror_logic "Subdriver
    // pool: subdriver '<name>' conflicts with already registered or aliased
    // one" is raised; the pool is unchanged. So it is when storing fails
    // (out of memory): the subdriver is destroyed, no name of it is left.
    void add(std::unique_ptr<_common_subdriver> subdriver);
    void add(_common_subdriver* subdriver);

    // The first member (registration order) whose name or alias equals name,
    // exactly; null when none. Not owned by the caller. A member describes
    // itself the same way every time, so the names and aliases it gave when
    // it was added are looked up, without describing every member again.
    _common_subdriver* find(const std::string& name) const;

    // True when the subdriver's name or any of its aliases is found.
    bool conflicts(const _common_subdriver& subdriver) const;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    entries_type entries_;
    // Every name and alias of the members, each with the member it names.
    std::map<std::string, _common_subdriver*, std::less<>> names_;
};

// Hands the subdriver to the pool of that kind (created if needed). Ownership
// passes at the call, also when the pool refuses the subdriver.
void register_subdriver(const std::string& kind_name, std::unique_ptr<_common_subdriver> subdriver);
void register_subdriver(const std::string& kind_name, _common_subdriver* subdriver);

// The pool of that kind, created on first use.
_subdriver_pool& get_subdriver_pool(const std::string& kind_name);

// Fills the pool of that kind through `fill` when the pool is first used
// (get_subdriver_pool, _common_driver::get_pool, register_subdriver), so a
// process that never uses a kind never builds its members. A pool already
// in use, or one with a fill already waiting, is filled at once instead
// (the waiting fill first): registering the same members twice is refused
// by the second fill, as if both had run at once. The fill adds to the pool
// it is given and runs once, on the first thread that uses the pool; other
// threads that use the pool meanwhile wait for it. An error it raises
// reaches that use; the members added before the error stay.
using pool_fill = void (*)(_subdriver_pool& pool);
void register_on_first_use(const std::string& kind_name, pool_fill fill);

// Deletes every pool and the subdrivers in them, and forgets the fills that
// wait for a first use. Runs by itself at process exit once a pool exists;
// calling it earlier is allowed (the next use starts with empty pools).
void destroy_subdriver_pools();

// A driver of one kind: gives access to the pool of its kind.
class _common_driver {
public:
    _common_driver() = default;
    _common_driver(const _common_driver& other);
    _common_driver& operator=(const _common_driver& other);

    // The kind of driver; the base has none (empty text).
    virtual std::string kind_name() const;
    virtual ~_common_driver();

    // The pool of this driver's kind. The kind name is asked once and kept
    // (an empty one is asked again every time).
    _subdriver_pool& get_pool() const;

private:
    mutable std::mutex mutex_;  // concurrent first calls of get_pool
    mutable std::string kind_name_;
};

}  // namespace zel::common_driver
