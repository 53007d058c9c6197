// A pool member whose storing fails (out of memory at any allocation of the
// add) leaves the pool as it was: no name of it is found, the member is
// destroyed. This program replaces the global allocation functions so that
// the n-th allocation after arming throws; it has a program of its own (the
// test environment below) so that no other test runs with them.
#include <gtest/gtest.h>
#include <zel/common_driver/common_driver.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <string>

namespace {

// Allocations left before one throws; negative: none throws.
long g_allocations_left = -1;

void* allocate(std::size_t size) {
    if (g_allocations_left == 0) {
        g_allocations_left = -1;
        throw std::bad_alloc();
    }
    if (g_allocations_left > 0) --g_allocations_left;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zel::common_driver;

class named_subdriver : public _common_subdriver {
public:
    named_subdriver(std::string name, std::set<std::string> aliases, bool* destroyed)
        : name_(std::move(name)), aliases_(std::move(aliases)), destroyed_(destroyed) {}
    ~named_subdriver() override { *destroyed_ = true; }
    zel::_config_node describe() const override { return zel::_config_node(name_, "a member", aliases_); }

private:
    std::string name_;
    std::set<std::string> aliases_;
    bool* destroyed_;
};

// Its own program: the allocation functions above serve no other test.
class own_program : public testing::Environment {};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new own_program);

bool holds(const _subdriver_pool& pool, const _common_subdriver* member) {
    for (const auto& entry : pool)
        if (entry.subdriver.get() == member) return true;
    return false;
}

}  // namespace

TEST(SubdriverPoolOutOfMemory, AFailedStoreLeavesNoNameBehind) {
    const std::string name = "a member with a long name";
    const std::set<std::string> aliases = {"first alias of the member", "second alias of the member"};
    bool stored = false;
    for (long failing = 0; failing < 1000 && !stored; ++failing) {
        SCOPED_TRACE(failing);
        bool others_destroyed = false, destroyed = false;
        _subdriver_pool pool;
        pool.add(std::make_unique<named_subdriver>("one", std::set<std::string>{}, &others_destroyed));
        pool.add(std::make_unique<named_subdriver>("two", std::set<std::string>{}, &others_destroyed));
        auto member = std::make_unique<named_subdriver>(name, aliases, &destroyed);
        const _common_subdriver* address = member.get();
        g_allocations_left = failing;
        try {
            pool.add(std::move(member));
            stored = true;
        } catch (const std::bad_alloc&) {
        }
        g_allocations_left = -1;
        if (stored) {
            // No allocation failed: the member is stored under all its names.
            EXPECT_TRUE(holds(pool, address));
            EXPECT_EQ(pool.find(name), address);
            for (const std::string& alias : aliases) EXPECT_EQ(pool.find(alias), address);
            continue;
        }
        EXPECT_TRUE(destroyed);
        EXPECT_FALSE(holds(pool, address));
        EXPECT_EQ(pool.find(name), nullptr);
        for (const std::string& alias : aliases) EXPECT_EQ(pool.find(alias), nullptr);
        EXPECT_NE(pool.find("one"), nullptr);
        EXPECT_NE(pool.find("two"), nullptr);
        EXPECT_EQ(std::distance(pool.begin(), pool.end()), 2);
    }
    EXPECT_TRUE(stored);
}
