// The registry of coordinate converters and the composition of conversion
// paths for every ordered pair of systems.
#include <zel/color/ccs_converter.h>

#include <zel/errors.h>

#include <algorithm>
#include <set>

namespace zel::color {

_ccs_path_map* G_CONV_MAP = nullptr;

namespace {

// Registered converters in registration order; owns them. Lives, like the
// map, until the process ends.
std::vector<std::unique_ptr<_ccs2ccs_itf>>* g_converters = nullptr;

void compose_paths() {
    _ccs_path_map map;
    std::set<int> ids;
    for (const auto& conv : *g_converters) {
        ids.insert(conv->source_system());
        ids.insert(conv->target_system());
    }
    // Single steps; a later converter of the same pair replaces an earlier.
    for (const auto& conv : *g_converters) {
        const int from = conv->source_system();
        const int to = conv->target_system();
        map[{from, to}] = _ccs_path{
            std::max(ccs_component_count(from), ccs_component_count(to)), {conv.get()}};
    }
    for (int id : ids)
        map[{id, id}] = _ccs_path{ccs_component_count(id), {}};

    // Shortest paths by relaxation through one intermediate system at a
    // time; on equal length the path found first (lowest intermediate) stays.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int a : ids) {
            for (int b : ids) {
                if (b == a)
                    continue;
                for (int d : ids) {
                    if (d == a || d == b)
                        continue;
                    const auto ad = map.find({a, d});
                    const auto db = map.find({d, b});
                    if (ad == map.end() || db == map.end())
                        continue;
                    const auto ab = map.find({a, b});
                    const std::size_t current = ab == map.end() ? 1000 : ab->second.steps.size();
                    if (ad->second.steps.size() + db->second.steps.size() < current) {
                        _ccs_path path;
                        path.planes = std::max(ad->second.planes, db->second.planes);
                        path.steps = ad->second.steps;
                        path.steps.insert(path.steps.end(), db->second.steps.begin(),
                                          db->second.steps.end());
                        map[{a, b}] = std::move(path);
                        changed = true;
                    }
                }
            }
        }
    }

    // Registering only adds pairs, so every existing entry is updated in
    // place: the map's nodes stay where they are and converter objects made
    // earlier keep a valid path record.
    for (auto& [pair, path] : map)
        (*G_CONV_MAP)[pair] = std::move(path);
}

}  // namespace

void register_converter(_ccs2ccs_itf* converter) {
    std::unique_ptr<_ccs2ccs_itf> owned(converter);
    ZEL_ASSERT(converter != nullptr);
    if (g_converters == nullptr) {
        g_converters = new std::vector<std::unique_ptr<_ccs2ccs_itf>>();
        G_CONV_MAP = new _ccs_path_map();
    }
    g_converters->push_back(std::move(owned));
    compose_paths();
}

}  // namespace zel::color
