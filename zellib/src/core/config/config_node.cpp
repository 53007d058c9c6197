/*
 * Describes a configuration node: a name, description and aliases, typed parameter declarations
 * kept as description, type code and default text, and subnodes owned as deep copies. Every
 * parameter and subnode enters through check_name_free, so one name serves a parameter, a subnode
 * or a direct subnode's alias, never two of them. The typed register calls turn their default into
 * wide text before it is stored.
 */
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <sstream>
#include <utility>

namespace zel {

namespace {

// Deep copy: each subnode is cloned through the copy constructor, which recurses through this
// function for its own subnodes; the end hint suits a source walked in key order.
_config_node::subnodes_type copy_subnodes(const _config_node::subnodes_type& source) {
    _config_node::subnodes_type out;
    for (const auto& [name, node] : source)
        out.emplace_hint(out.end(), name, std::make_unique<_config_node>(*node));
    return out;
}

}  // namespace

_config_node::_config_node(const std::string& name, const std::string& description,
                           const aliases_type& aliases)
    : name_(name), description_(description), aliases_(aliases) {}

_config_node::_config_node(const _config_node& other)
    : name_(other.name_),
      description_(other.description_),
      parameters_(other.parameters_),
      subnodes_(copy_subnodes(other.subnodes_)) {}

_config_node& _config_node::operator=(const _config_node& other) {
    if (this == &other) return *this;
    // Copy first so that a failed copy leaves this node as it was.
    subnodes_type subnodes = copy_subnodes(other.subnodes_);
    parameters_type parameters = other.parameters_;
    name_ = other.name_;
    description_ = other.description_;
    parameters_ = std::move(parameters);
    subnodes_ = std::move(subnodes);
    return *this;
}

_config_node::~_config_node() = default;

// A name is taken by a parameter, a subnode, or an alias of any direct subnode; aliases of deeper
// subnodes and this node's own aliases are not checked.
void _config_node::check_name_free(const std::string& name) const {
    bool taken = parameters_.count(name) != 0 || subnodes_.count(name) != 0;
    for (auto it = subnodes_.begin(); !taken && it != subnodes_.end(); ++it)
        taken = it->second->aliases_.count(name) != 0;
    if (taken)
        raise_logic_error_fmt(ZEL_HERE, utils::mformat(utils::translate(
                                            "zel_core", "Subnode or parameter {0} already registered")) %
                                            name);
}

void _config_node::declare(const std::string& name, const std::string& description, int type,
                           const std::wstring& default_value) {
    check_name_free(name);
    parameters_.emplace(name, _parameter{description, type, default_value});
}

void _config_node::register_string(const std::string& name, const std::string& description,
                                   const std::wstring& default_value) {
    declare(name, description, TYPE_STRING, default_value);
}

void _config_node::register_float(const std::string& name, const std::string& description,
                                  float default_value) {
    // The stream's default form: general notation, 6 significant digits.
    std::wostringstream out;
    // Example: 1234567.0f is stored as 1.23457e+06 and 0.5f as 0.5.
    out << default_value;
    declare(name, description, TYPE_FLOAT, out.str());
}

void _config_node::register_int(const std::string& name, const std::string& description,
                                int default_value) {
    declare(name, description, TYPE_INT, std::to_wstring(default_value));
}

void _config_node::register_bool(const std::string& name, const std::string& description,
                                 bool default_value) {
    declare(name, description, TYPE_BOOL, default_value ? L"true" : L"false");
}

void _config_node::add_subnode(const _config_node& node) {
    // Only the subnode's name is checked, not its aliases; the node is copied, so later changes to
    // the caller's node do not reach this one.
    check_name_free(node.name_);
    auto copy = std::make_unique<_config_node>(node);
    subnodes_.emplace(node.name_, std::move(copy));
}

}  // namespace zel
