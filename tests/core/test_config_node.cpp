/*
 * Exercises the configuration node, which holds a name, a description, aliases, typed parameters
 * with default texts, and owned child nodes. Parameters and subnodes share one namespace per node,
 * and a clash raises a logic error that leaves the node unchanged. Both kinds are kept in maps
 * that iterate in ascending byte order. Copying duplicates the whole subtree. Copy construction
 * drops the aliases, copy assignment keeps the target's own aliases, and a move carries them
 * along.
 */
#include <gtest/gtest.h>
#include <zel/config_node.h>
#include <zel/errors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using zel::_config_node;

namespace {

// Runs f and returns the message of the logic error it throws, also requiring that the error's
// details are empty. The marker text means nothing was thrown.
std::string logic_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.details(), "");
        return e.what();
    }
    return "<nothing raised>";
}

// Collects the subnode names in map order and checks, on the way, that each map key equals the
// name stored in its node.
std::vector<std::string> subnode_names(const _config_node& n) {
    std::vector<std::string> out;
    for (const auto& [name, node] : n.get_subnodes()) {
        EXPECT_EQ(name, node->get_name());
        out.push_back(name);
    }
    return out;
}

}  // namespace

TEST(ConfigNode, DefaultTextsAndTypes) {
    _config_node n("jpeg", "JPEG writer", {"jpg"});
    n.register_float("small", "a small float", 0.01f);
    n.register_float("ten", "ten", 10.0f);
    n.register_float("third", "six digits", 1.0f / 3.0f);
    n.register_float("big", "exponent form", 1.5e7f);
    n.register_int("quality", "quality", -3);
    n.register_bool("progressive", "progressive", true);
    n.register_bool("optimize", "optimize", false);
    n.register_string("profile", "profile", L"sRGB \u00e9");

    struct expected {
        std::string name;
        int type;
        std::wstring text;
        std::string description;
    };
    // Rows are listed in the map's name order. The texts follow the %g style with six significant
    // digits: 1.0f/3 becomes 0.333333, 1.5e7 switches to exponent form, and 10 drops its fraction.
    const std::vector<expected> rows = {
        {"big", _config_node::TYPE_FLOAT, L"1.5e+07", "exponent form"},
        {"optimize", _config_node::TYPE_BOOL, L"false", "optimize"},
        {"profile", _config_node::TYPE_STRING, L"sRGB \u00e9", "profile"},
        {"progressive", _config_node::TYPE_BOOL, L"true", "progressive"},
        {"quality", _config_node::TYPE_INT, L"-3", "quality"},
        {"small", _config_node::TYPE_FLOAT, L"0.01", "a small float"},
        {"ten", _config_node::TYPE_FLOAT, L"10", "ten"},
        {"third", _config_node::TYPE_FLOAT, L"0.333333", "six digits"},
    };
    // The count is checked first so that stepping the iterator alongside the rows cannot run past
    // the end.
    ASSERT_EQ(n.get_parameters().size(), rows.size());
    auto it = n.get_parameters().begin();
    for (const expected& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(it->first, r.name);  // ascending byte order of names
        EXPECT_EQ(it->second.type, r.type);
        EXPECT_EQ(it->second.default_value, r.text);
        EXPECT_EQ(it->second.description, r.description);
        ++it;
    }
    // The numeric type codes are pinned, so any change to their values fails here.
    EXPECT_EQ(_config_node::TYPE_STRING, 0);
    EXPECT_EQ(_config_node::TYPE_FLOAT, 1);
    EXPECT_EQ(_config_node::TYPE_INT, 2);
    EXPECT_EQ(_config_node::TYPE_BOOL, 3);
    EXPECT_EQ(n.get_name(), "jpeg");
    EXPECT_EQ(n.get_description(), "JPEG writer");
    EXPECT_EQ(n.get_aliases(), _config_node::aliases_type{"jpg"});
}

TEST(ConfigNode, NameUsedOnceAcrossParametersAndSubnodes) {
    _config_node n("output", "writers");
    n.register_string("format", "format", L"");
    n.add_subnode(_config_node("jpeg", "JPEG"));

    // Each action tries to reuse a taken name, in every mix of parameter and subnode, and each
    // must raise the same message naming that name.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"format", [&] { n.register_string("format", "again", L"x"); }},
        {"format", [&] { n.register_int("format", "again", 1); }},
        {"format", [&] { n.add_subnode(_config_node("format", "a node named like a parameter")); }},
        {"jpeg", [&] { n.register_float("jpeg", "a parameter named like a subnode", 1.0f); }},
        {"jpeg", [&] { n.add_subnode(_config_node("jpeg", "second")); }},
    };
    for (const auto& [name, action] : cases) {
        EXPECT_EQ(logic_message(action), "Subnode or parameter " + name + " already registered");
    }
    // The node is unchanged by the refused registrations.
    ASSERT_EQ(n.get_parameters().size(), 1u);
    // The first registration's type and description survive the refused attempts.
    EXPECT_EQ(n.get_parameters().at("format").type, _config_node::TYPE_STRING);
    EXPECT_EQ(n.get_parameters().at("format").description, "format");
    EXPECT_EQ(subnode_names(n), std::vector<std::string>{"jpeg"});
    EXPECT_EQ(n.get_subnodes().at("jpeg")->get_description(), "JPEG");
}

TEST(ConfigNode, SubnodesComeInByteOrder) {
    _config_node n("input", "readers");
    // The names mix case and punctuation so that the order shows as plain byte comparison.
    // Uppercase sorts before lowercase, and a prefix sorts before its longer forms.
    for (const char* name : {"tiff", "bmp", "Zed", "jpeg", "exr", "a-b", "a"})
        n.add_subnode(_config_node(name, "d"));
    EXPECT_EQ(subnode_names(n),
              (std::vector<std::string>{"Zed", "a", "a-b", "bmp", "exr", "jpeg", "tiff"}));
}

TEST(ConfigNode, CopiesAreDeepAndOutliveTheirSource) {
    // The source lives on the heap so it can be destroyed midway, showing that the copies keep
    // nothing that points into it.
    auto source = std::make_unique<_config_node>("root", "root node", _config_node::aliases_type{"r"});
    source->register_int("depth", "d", 0);
    {
        _config_node child("child", "level 1");
        child.register_bool("flag", "f", true);
        _config_node grandchild("grandchild", "level 2");
        grandchild.register_float("g", "g", 0.25f);
        // The grandchild goes in before the child is added, so the source gets a three-level tree.
        child.add_subnode(grandchild);
        source->add_subnode(child);
        // add_subnode stored a copy: later changes to the argument do not show.
        child.register_int("late", "l", 1);
        EXPECT_EQ(source->get_subnodes().at("child")->get_parameters().count("late"), 0u);
    }
    // Keeps the child's address so the test can show below that the copy holds a different object.
    const _config_node* source_child = source->get_subnodes().at("child").get();

    _config_node copy(*source);
    EXPECT_TRUE(copy.get_aliases().empty());  // aliases are not copied
    ASSERT_EQ(copy.get_subnodes().size(), 1u);
    EXPECT_NE(copy.get_subnodes().at("child").get(), source_child);

    _config_node assigned("other", "other", {"keep-me"});
    assigned.register_string("gone", "replaced", L"");
    assigned.add_subnode(_config_node("old-sub", "deleted on assignment"));
    // Assignment replaces the target's old parameter and subnode with the source's tree but keeps
    // the target's aliases.
    assigned = *source;
    EXPECT_EQ(assigned.get_aliases(), _config_node::aliases_type{"keep-me"});
    assigned = assigned;  // self-assignment leaves it intact

    source.reset();  // the copies own their own subtrees

    // Both copies must still hold the full tree after the source is destroyed, which could not be
    // the case if they shared any subnode with it.
    for (const _config_node* n : {&copy, &assigned}) {
        EXPECT_EQ(n->get_name(), "root");
        EXPECT_EQ(n->get_description(), "root node");
        ASSERT_EQ(n->get_parameters().size(), 1u);
        EXPECT_EQ(n->get_parameters().at("depth").default_value, L"0");
        ASSERT_EQ(subnode_names(*n), std::vector<std::string>{"child"});
        const _config_node& child = *n->get_subnodes().at("child");
        EXPECT_EQ(child.get_description(), "level 1");
        EXPECT_EQ(child.get_parameters().at("flag").default_value, L"true");
        ASSERT_EQ(subnode_names(child), std::vector<std::string>{"grandchild"});
        EXPECT_EQ(child.get_subnodes().at("grandchild")->get_parameters().at("g").default_value,
                  L"0.25");
    }
}

// Moving, unlike copy construction, keeps the aliases as well as the subnodes.
TEST(ConfigNode, MovingKeepsAliases) {
    _config_node n("jpeg", "JPEG", {"jpg", "jpe"});
    n.add_subnode(_config_node("s", "s"));
    _config_node moved(std::move(n));
    EXPECT_EQ(moved.get_aliases(), (_config_node::aliases_type{"jpe", "jpg"}));
    EXPECT_EQ(moved.get_subnodes().size(), 1u);
}
