/*
 * Tests the process-wide registry that keeps one subdriver pool per kind name. It covers
 * registration by ownership, exact lookup by name or alias, refusal of any clash between names and
 * aliases, separate pools per kind, a driver reaching its pool through its kind name, teardown,
 * and fills that wait for a kind's first use. fake_subdriver gives a fixed description and flags
 * its own deletion through a caller-owned bool, so a test can see when the registry destroys a
 * refused or torn-down member. SetUp tears the pools down before each test because they are shared
 * global state, and each test also uses kind names of its own.
 */
#include <gtest/gtest.h>
#include <zel/common_driver/common_driver.h>
#include <zel/errors.h>

#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zel::common_driver;

namespace {

// A pool member that describes itself with a fixed name and aliases and
// reports its destruction.
class fake_subdriver : public _common_subdriver {
public:
    // destroyed may be null, and then the destruction is not reported; when it is given, the bool
    // must outlive this object, which each test ensures by keeping it as a local until the member
    // is refused or the pools are destroyed.
    fake_subdriver(std::string name, std::set<std::string> aliases = {},
                   bool* destroyed = nullptr)
        : name_(std::move(name)), aliases_(std::move(aliases)), destroyed_(destroyed) {}
    ~fake_subdriver() override {
        if (destroyed_) *destroyed_ = true;
    }
    // The pool only sees a member through this description, so the name and alias set given to the
    // constructor are exactly what find() and conflicts() match against.
    zel::_config_node describe() const override {
        zel::_config_node node(name_, "fake " + name_, aliases_);
        node.register_int("level", "a parameter", 1);
        return node;
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::set<std::string> aliases_;
    bool* destroyed_;
};

// The cast holds only because every member registered in this file is a fake_subdriver; a missing
// entry becomes "<null>" so that failed lookups can be compared as strings.
std::string name_of(const _common_subdriver* s) {
    return s ? static_cast<const fake_subdriver*>(s)->name() : "<null>";
}

// Collects names in iteration order, which the tests expect to equal registration order.
std::vector<std::string> entry_names(const _subdriver_pool& pool) {
    std::vector<std::string> out;
    for (const auto& entry : pool) out.push_back(entry.name);
    return out;
}

// Counts kind_name() calls so that a test can tell whether get_pool() keeps the answer or asks
// each time.
class counting_driver : public _common_driver {
public:
    explicit counting_driver(std::string kind) : kind_(std::move(kind)) {}
    std::string kind_name() const override {
        ++calls;
        return kind_;
    }
    // mutable so that the const kind_name() override can still count.
    mutable int calls = 0;

private:
    std::string kind_;
};

// Every test starts from empty pools.
class SubdriverPool : public testing::Test {
protected:
    // Removes pools and waiting fills left by earlier tests, since the registry outlives each
    // test.
    void SetUp() override { destroy_subdriver_pools(); }
};

}  // namespace

TEST_F(SubdriverPool, FindsByNameOrAliasExactly) {
    const std::string kind = "test_find";
    register_subdriver(kind, std::make_unique<fake_subdriver>("jpeg", std::set<std::string>{"jpg", "jpe"}));
    register_subdriver(kind, new fake_subdriver("tiff", {"tif"}));  // raw owning pointer form
    register_subdriver(kind, std::make_unique<fake_subdriver>("bmp"));
    const _subdriver_pool& pool = get_subdriver_pool(kind);

    // Entries keep registration order, and the raw-pointer registration counts like the unique_ptr
    // ones.
    EXPECT_EQ(entry_names(pool), (std::vector<std::string>{"jpeg", "tiff", "bmp"}));
    const std::vector<std::pair<std::string, std::string>> lookups = {
        {"jpeg", "jpeg"}, {"jpg", "jpeg"},  {"jpe", "jpeg"},  {"tif", "tiff"},
        {"bmp", "bmp"},   {"JPG", "<null>"}, {"Jpeg", "<null>"}, {"jp", "<null>"},
        {"", "<null>"},   {"jpeg ", "<null>"},
    };
    // Matching is exact: a different case ("JPG"), a prefix ("jp"), the empty string and a
    // trailing space all miss.
    for (const auto& [wanted, found] : lookups) EXPECT_EQ(name_of(pool.find(wanted)), found) << wanted;
}

TEST_F(SubdriverPool, ConflictsAreRefusedAndTheSubdriverDestroyed) {
    const std::string kind = "test_conflict";
    register_subdriver(kind, std::make_unique<fake_subdriver>("jpeg", std::set<std::string>{"jpg"}));

    struct row {
        std::string name;
        std::set<std::string> aliases;
    };
    // Each row clashes with the registered jpeg/jpg in a different way: a new name equal to an
    // existing alias or name, or a single alias among several equal to an existing name.
    const std::vector<row> refused = {
        {"jpg", {}},             // named like an alias
        {"other", {"jpeg"}},     // aliased like a name
        {"jpeg", {}},            // the same name
        {"third", {"x", "jpg"}}, // one alias of several taken
    };
    for (const row& r : refused) {
        bool destroyed = false;
        try {
            register_subdriver(kind, std::make_unique<fake_subdriver>(r.name, r.aliases, &destroyed));
            ADD_FAILURE() << "accepted " << r.name;
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_EQ(std::string(e.what()), "Subdriver pool: subdriver '" + r.name +
                                                 "' conflicts with already registered or aliased one");
            EXPECT_STREQ(e.details(), "");
        }
        // The registry took ownership, so a refused member is destroyed instead of being handed
        // back.
        EXPECT_TRUE(destroyed) << r.name;
    }
    // Refusals leave the pool holding only the original entry.
    EXPECT_EQ(entry_names(get_subdriver_pool(kind)), std::vector<std::string>{"jpeg"});

    // conflicts() on its own.
    const _subdriver_pool& pool = get_subdriver_pool(kind);
    EXPECT_TRUE(pool.conflicts(fake_subdriver("jpg")));
    EXPECT_TRUE(pool.conflicts(fake_subdriver("x", {"jpeg"})));
    // Names are compared case-sensitively, so a differently cased name and alias do not clash.
    EXPECT_FALSE(pool.conflicts(fake_subdriver("JPEG", {"JPG"})));
}

TEST_F(SubdriverPool, SameNameInTwoKinds) {
    register_subdriver("test_kind_a", std::make_unique<fake_subdriver>("none"));
    EXPECT_NO_THROW(register_subdriver("test_kind_b", std::make_unique<fake_subdriver>("none")));
    _subdriver_pool& a = get_subdriver_pool("test_kind_a");
    _subdriver_pool& b = get_subdriver_pool("test_kind_b");
    // Each kind has its own pool object, so the same name in two kinds gives two distinct members.
    EXPECT_NE(&a, &b);
    ASSERT_NE(a.find("none"), nullptr);
    ASSERT_NE(b.find("none"), nullptr);
    EXPECT_NE(a.find("none"), b.find("none"));
    // Asking for a kind that was never used yields an empty pool, not an error.
    EXPECT_TRUE(get_subdriver_pool("test_kind_never_used").empty());
}

TEST_F(SubdriverPool, DriverReachesThePoolOfItsKind) {
    counting_driver d("test_driver_kind");
    EXPECT_EQ(&d.get_pool(), &get_subdriver_pool("test_driver_kind"));
    EXPECT_EQ(&d.get_pool(), &get_subdriver_pool("test_driver_kind"));
    // Two get_pool() calls but one kind_name() call: the first answer is kept.
    EXPECT_EQ(d.calls, 1);  // the kind name is asked once and kept

    counting_driver empty("");
    EXPECT_EQ(&empty.get_pool(), &get_subdriver_pool(""));
    EXPECT_EQ(&empty.get_pool(), &get_subdriver_pool(""));
    // An empty kind name is not kept, so every get_pool() asks again; it still maps to the pool
    // registered under "".
    EXPECT_EQ(empty.calls, 2);  // an empty kind is not kept

    // The base driver reports an empty kind, so it reaches the same pool as the empty-kind driver
    // above.
    _common_driver base;
    EXPECT_EQ(base.kind_name(), "");
    EXPECT_EQ(&base.get_pool(), &get_subdriver_pool(""));
}

TEST_F(SubdriverPool, DestroyDeletesEverySubdriver) {
    bool first = false, second = false, third = false;
    register_subdriver("test_destroy_1", std::make_unique<fake_subdriver>("a", std::set<std::string>{}, &first));
    register_subdriver("test_destroy_1", std::make_unique<fake_subdriver>("b", std::set<std::string>{}, &second));
    register_subdriver("test_destroy_2", std::make_unique<fake_subdriver>("a", std::set<std::string>{}, &third));
    destroy_subdriver_pools();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(third);
    // A later use starts from empty pools.
    EXPECT_TRUE(get_subdriver_pool("test_destroy_1").empty());
    destroy_subdriver_pools();
    // Teardown with nothing registered must not fail.
    destroy_subdriver_pools();  // idempotent
}

namespace {

// Fills that count their runs: three members "m0", "m1", "m2" (alias "a<k>"),
// or 64 of them for the threads' test.
std::atomic<int> small_fills{0};
// Adds m0, m1, m2 with aliases a0, a1, a2; the counter shows how many times the registry ran this
// fill.
void fill_small(_subdriver_pool& pool) {
    ++small_fills;
    for (int k = 0; k < 3; ++k)
        pool.add(std::make_unique<fake_subdriver>("m" + std::to_string(k),
                                                  std::set<std::string>{"a" + std::to_string(k)}));
}

std::atomic<int> large_fills{0};
// Sixty-four members make the fill long enough that a thread reading during it would see a partial
// pool.
void fill_large(_subdriver_pool& pool) {
    ++large_fills;
    for (int k = 0; k < 64; ++k) pool.add(std::make_unique<fake_subdriver>("m" + std::to_string(k)));
}

}  // namespace

TEST_F(SubdriverPool, AFillWaitsForTheFirstUseAndRunsOnce) {
    small_fills = 0;
    register_on_first_use("test_lazy", fill_small);
    // Registering a fill does not run it.
    EXPECT_EQ(small_fills, 0);
    // Any use fills: a lookup through the registry, a driver of the kind or
    // a registration.
    counting_driver driver("test_lazy");
    // Reaching the pool through a driver counts as first use and runs the fill before the pool is
    // returned.
    EXPECT_EQ(entry_names(driver.get_pool()), (std::vector<std::string>{"m0", "m1", "m2"}));
    EXPECT_EQ(small_fills, 1);
    EXPECT_EQ(name_of(get_subdriver_pool("test_lazy").find("a1")), "m1");
    register_subdriver("test_lazy", std::make_unique<fake_subdriver>("m3"));
    EXPECT_EQ(entry_names(get_subdriver_pool("test_lazy")), (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
    // The fill ran once, although the pool was used three times and a member was registered into
    // it.
    EXPECT_EQ(small_fills, 1);

    small_fills = 0;
    register_on_first_use("test_lazy_by_registration", fill_small);
    register_subdriver("test_lazy_by_registration", std::make_unique<fake_subdriver>("first_added"));
    // When a registration is the first use, the fill runs before the new member is added, so its
    // members come first.
    EXPECT_EQ(entry_names(get_subdriver_pool("test_lazy_by_registration")),
              (std::vector<std::string>{"m0", "m1", "m2", "first_added"}));
    EXPECT_EQ(small_fills, 1);
}

TEST_F(SubdriverPool, TheSameMembersTwiceAreRefusedAtTheSecondRegistration) {
    struct row {
        const char* what;
        void (*first)(const std::string&);
    };
    // Three states in which the kind already holds, or will hold, m0 to m2: a fill still waiting,
    // a fill already run, or members added directly.
    const row rows[] = {
        {"both waiting", [](const std::string& kind) { register_on_first_use(kind, fill_small); }},
        {"the first used", [](const std::string& kind) {
             register_on_first_use(kind, fill_small);
             (void)get_subdriver_pool(kind);
         }},
        {"the first made at once", [](const std::string& kind) { fill_small(get_subdriver_pool(kind)); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string kind = std::string("test_twice_") + r.what;
        r.first(kind);
        try {
            // The second fill is refused at registration even while the first still waits; the
            // clash reported is m0, the first member the fill adds.
            register_on_first_use(kind, fill_small);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), "Subdriver pool: subdriver 'm0' conflicts with already registered or aliased one");
        }
        // After the refusal the pool holds exactly one set of members.
        EXPECT_EQ(entry_names(get_subdriver_pool(kind)), (std::vector<std::string>{"m0", "m1", "m2"}));
    }
    // A member that another registration took first is refused when the
    // waiting fill runs, at the first use.
    register_on_first_use("test_taken_first", fill_small);
    // This registration is the first use, so the waiting fill runs first and takes alias a2; a
    // member named a2 then clashes and is refused.
    EXPECT_THROW(register_subdriver("test_taken_first", std::make_unique<fake_subdriver>("a2")), zel::_nvserror_logic);
    EXPECT_EQ(entry_names(get_subdriver_pool("test_taken_first")), (std::vector<std::string>{"m0", "m1", "m2"}));
}

TEST_F(SubdriverPool, DestroyForgetsTheWaitingFills) {
    small_fills = 0;
    register_on_first_use("test_forgotten", fill_small);
    destroy_subdriver_pools();
    // A dropped fill never runs, so the pool is empty and the counter stays at zero.
    EXPECT_TRUE(get_subdriver_pool("test_forgotten").empty());
    EXPECT_EQ(small_fills, 0);
}

// The first use may come from several threads at once (the library's row
// loops run on oneTBB workers): the fill runs once, and every thread finds
// the pool full.
TEST_F(SubdriverPool, FirstUseFromManyThreadsAtOnceFillsOnce) {
    // Twenty rounds, each from fresh pools, give the race more chances to show.
    for (int round = 0; round < 20; ++round) {
        destroy_subdriver_pools();
        large_fills = 0;
        register_on_first_use("test_threads", fill_large);
        constexpr int threads = 8;
        // The latch releases all eight threads together so that their first uses overlap.
        std::latch start(threads);
        std::vector<int> sizes(threads, 0), found(threads, 0);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                start.arrive_and_wait();
                const _subdriver_pool& pool =
                    t % 2 ? get_subdriver_pool("test_threads") : counting_driver("test_threads").get_pool();
                // Each thread writes only its own slot, and join() makes those writes visible to
                // the checks below.
                sizes[t] = int(pool.size());
                for (int k = 0; k < 64; ++k) found[t] += pool.find("m" + std::to_string(k)) != nullptr;
            });
        for (auto& w : workers) w.join();
        EXPECT_EQ(large_fills, 1);
        for (int t = 0; t < threads; ++t) {
            EXPECT_EQ(sizes[t], 64) << t;
            EXPECT_EQ(found[t], 64) << t;
        }
    }
}
