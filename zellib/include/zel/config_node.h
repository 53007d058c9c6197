// Configuration nodes: how a driver or transformation describes itself (name,
// aliases, description, declared parameters) and the trees gathered from them.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zel {

class _config_node {
public:
    // Type codes of parameter declarations.
    enum : int { TYPE_STRING = 0, TYPE_FLOAT = 1, TYPE_INT = 2, TYPE_BOOL = 3 };

    struct _parameter {
        std::string description;     // already translated
        int type = TYPE_STRING;      // one of the type codes
        std::wstring default_value;  // the default in the text form of its type
    };

    using aliases_type = std::set<std::string>;
    using parameters_type = std::map<std::string, _parameter>;
    using subnodes_type = std::map<std::string, std::unique_ptr<_config_node>>;

    _config_node(const std::string& name, const std::string& description,
                 const aliases_type& aliases = {});
    // A deep copy of name, description, parameters and subnodes; the alias
    // set of the copy starts empty.
    _config_node(const _config_node& other);
    // Takes name, description, parameters and deep copies of the subnodes of
    // other; keeps its own aliases.
    _config_node& operator=(const _config_node& other);
    // Moving keeps everything, aliases included (describe returns by value).
    _config_node(_config_node&& other) noexcept = default;
    _config_node& operator=(_config_node&& other) noexcept = default;
    ~_config_node();

    // Parameter declarations. A name already used by a parameter, a subnode
    // or a subnode's alias raises _nvserror_logic
    // "Subnode or parameter {0} already registered".
    void register_string(const std::string& name, const std::string& description,
                         const std::wstring& default_value);
    void register_float(const std::string& name, const std::string& description,
                        float default_value);
    void register_int(const std::string& name, const std::string& description, int default_value);
    void register_bool(const std::string& name, const std::string& description,
                       bool default_value);

    // Stores a deep copy of node under its name (same name check as above).
    void add_subnode(const _config_node& node);

    const std::string& get_name() const { return name_; }
    const std::string& get_description() const { return description_; }
    const aliases_type& get_aliases() const { return aliases_; }
    const parameters_type& get_parameters() const { return parameters_; }
    const subnodes_type& get_subnodes() const { return subnodes_; }

private:
    void check_name_free(const std::string& name) const;
    void declare(const std::string& name, const std::string& description, int type,
                 const std::wstring& default_value);

    std::string name_;
    std::string description_;
    aliases_type aliases_;
    parameters_type parameters_;
    subnodes_type subnodes_;
};

}  // namespace zel
