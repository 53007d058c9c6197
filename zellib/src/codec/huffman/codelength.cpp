// Huffman code lengths, their table bytes and the canonical code walk.
#include <zel/iQor/codelength.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <zel/errors.h>
#include <zel/iQor/huffman_limits.h>

namespace zel::iQor {

namespace {

// A node of the code tree: leaves carry a symbol, inner nodes two children.
struct node {
    std::uint64_t weight;
    std::int64_t left;   // child indices into the node store, -1 for a leaf
    std::int64_t right;
    std::int64_t symbol;
};

// The min-heap of the code construction. Its exact shape decides ties
// between equal weights and with them the lengths stored in files, so it is
// spelled out: insertion sifts up while strictly lighter than the parent;
// removal walks the hole down to the leaves along the lighter child (the
// right one when both weigh the same), drops the last node into the hole and
// sifts it up.
class node_heap {
public:
    explicit node_heap(const std::vector<node>& store) : m_store(store) {}

    std::size_t size() const { return m_heap.size(); }

    void push(std::int64_t id) {
        m_heap.push_back(id);
        sift_up(m_heap.size() - 1, id);
    }

    std::int64_t pop() {
        const std::int64_t top = m_heap.front();
        const std::int64_t last = m_heap.back();
        m_heap.pop_back();
        const std::size_t n = m_heap.size();
        if (n == 0)
            return top;
        std::size_t hole = 0;
        for (;;) {
            const std::size_t l = 2 * hole + 1;
            const std::size_t r = l + 1;
            std::size_t child;
            if (r < n)
                child = weight(m_heap[r]) > weight(m_heap[l]) ? l : r;
            else if (l < n)
                child = l;
            else
                break;
            m_heap[hole] = m_heap[child];
            hole = child;
        }
        sift_up(hole, last);
        return top;
    }

private:
    std::uint64_t weight(std::int64_t id) const { return m_store[static_cast<std::size_t>(id)].weight; }

    void sift_up(std::size_t hole, std::int64_t id) {
        const std::uint64_t w = weight(id);
        while (hole > 0) {
            const std::size_t parent = (hole - 1) / 2;
            if (!(weight(m_heap[parent]) > w))
                break;
            m_heap[hole] = m_heap[parent];
            hole = parent;
        }
        m_heap[hole] = id;
    }

    const std::vector<node>& m_store;
    std::vector<std::int64_t> m_heap;
};

// Little-endian reader over the table bytes: every read checks that the bytes
// are there (the stream's "good" state).
class table_reader {
public:
    table_reader(const char* data, std::size_t size) : m_data(data), m_size(size) {}

    template <typename V>
    V read() {
        if (m_size - m_pos < sizeof(V) || m_pos > m_size)
            raise_assertion_failure(ZEL_HERE, "Assertion 'is.good()'");
        std::make_unsigned_t<V> u = 0;
        for (std::size_t i = 0; i < sizeof(V); ++i)
            u |= static_cast<std::make_unsigned_t<V>>(
                static_cast<std::make_unsigned_t<V>>(static_cast<unsigned char>(m_data[m_pos + i])) << (8 * i));
        m_pos += sizeof(V);
        return static_cast<V>(u);
    }

private:
    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

template <typename V>
void put_table_le(std::string& out, V value) {
    auto u = static_cast<std::make_unsigned_t<V>>(value);
    for (std::size_t i = 0; i < sizeof(V); ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

}  // namespace

template <typename T>
codelength<T>::codelength(const histogram<T>& hist) {
    const std::int64_t span = hist.size();
    // Symbol indices of 16-bit tables are 16-bit numbers themselves.
    if constexpr (sizeof(T) == 2) {
        if (span > 32768)
            raise_runtime_error(ZEL_HERE, "Histogram index out of range");
    }
    std::vector<node> store;
    for (std::int64_t i = 0; i < span; ++i) {
        const std::uint64_t c = hist.count(i);
        if (c >= 1)
            store.push_back({c, -1, -1, static_cast<std::int64_t>(hist.min()) + i});
    }
    if (store.empty())
        return;
    const std::size_t leaves = store.size();
    store.reserve(2 * leaves);
    node_heap heap(store);
    for (std::size_t i = 0; i < leaves; ++i)
        heap.push(static_cast<std::int64_t>(i));
    while (heap.size() >= 2) {
        const std::int64_t left = heap.pop();
        const std::int64_t right = heap.pop();
        store.push_back({store[left].weight + store[right].weight, left, right, 0});
        heap.push(static_cast<std::int64_t>(store.size() - 1));
    }
    const std::int64_t root = heap.pop();

    // Depth of every leaf; children of the root have depth 1.
    std::vector<std::int32_t> depth(store.size(), 0);
    m_map.reserve(leaves);
    std::vector<std::int32_t> leaf_len(leaves, 0);
    // Inner nodes always come after their children in the store, so walking
    // it from the root downwards gives every parent's depth before its
    // children's.
    for (std::int64_t id = root; id >= 0; --id) {
        const node& nd = store[id];
        if (nd.left >= 0) {
            depth[nd.left] = depth[id] + 1;
            depth[nd.right] = depth[id] + 1;
        }
    }
    m_max_codelen = 0;
    for (std::size_t i = 0; i < leaves; ++i) {
        m_map.emplace_back(static_cast<T>(store[i].symbol), depth[i]);
        m_max_codelen = std::max(m_max_codelen, depth[i]);
    }
}

template <typename T>
std::int32_t codelength<T>::length_of(T symbol) const {
    auto it = std::lower_bound(m_map.begin(), m_map.end(), symbol,
                               [](const entry& e, T s) { return e.first < s; });
    if (it == m_map.end() || it->first != symbol)
        return -1;
    return it->second;
}

template <typename T>
void codelength<T>::write(std::string& out) const {
    ZEL_ASSERT(!m_map.empty());
    constexpr std::int64_t max_run = std::numeric_limits<T>::max();
    std::string body;
    put_table_le<T>(body, min_symbol());
    put_table_le<T>(body, max_symbol());
    auto entry_of = [&](std::int64_t run, std::int32_t len) {
        if (run > 1 || len == -1) {
            put_table_le<T>(body, static_cast<T>(-run));
            put_table_le<T>(body, static_cast<T>(len));
        } else {
            put_table_le<T>(body, static_cast<T>(len));
        }
    };
    std::size_t k = 0;  // next coded entry
    std::int64_t symb = min_symbol();
    const std::int64_t last = max_symbol();
    while (symb <= last) {
        // The length of `symb` and how many following symbols share it.
        std::int32_t len;
        std::int64_t run;
        if (m_map[k].first == symb) {
            len = m_map[k].second;
            run = 1;
            while (k + run < m_map.size() && m_map[k + run].first == symb + run &&
                   m_map[k + run].second == len)
                ++run;
            k += static_cast<std::size_t>(run);
        } else {
            len = -1;
            run = static_cast<std::int64_t>(m_map[k].first) - symb;
        }
        symb += run;
        while (run > max_run) {
            entry_of(max_run, len);
            run -= max_run;
        }
        entry_of(run, len);
    }
    const std::uint32_t signature = 0x00454C52u | (static_cast<std::uint32_t>(sizeof(T)) << 24);
    put_table_le<std::uint32_t>(out, signature);
    put_table_le<std::uint32_t>(out, static_cast<std::uint32_t>(body.size()));
    out += body;
}

template <typename T>
codelength<T> codelength<T>::read(const char* data, std::size_t size, std::uint64_t max_symbols) {
    table_reader in(data, size);
    const std::uint32_t signature_correct = 0x00454C52u | (static_cast<std::uint32_t>(sizeof(T)) << 24);
    const std::uint32_t signature = in.read<std::uint32_t>();
    if (signature_correct != signature)
        raise_assertion_failure(ZEL_HERE, "Assertion 'signature_correct == signature'");
    const std::uint32_t byte_length = in.read<std::uint32_t>();
    if (!(byte_length > 2 * sizeof(T)))
        raise_assertion_failure(ZEL_HERE, "Assertion 'byte_length > 2 * sizeof( symbol_t )'");
    const std::int64_t symb_min = in.read<T>();
    const std::int64_t symb_max = in.read<T>();
    ZEL_ASSERT(symb_max >= symb_min);

    // First pass: the runs as (first symbol, count, length), bounded by the
    // bytes present; no symbol is stored before the coded count is known.
    struct run_t {
        std::int64_t first;
        std::int64_t count;
        std::int32_t len;
    };
    std::vector<run_t> runs;
    std::uint64_t coded = 0;
    std::int32_t max_len = -1;
    std::uint64_t byte_read = 2 * sizeof(T);
    std::int64_t symb = symb_min;
    while (byte_read < byte_length) {
        std::int64_t v = in.read<T>();
        byte_read += sizeof(T);
        std::int64_t count = 1;
        if (v < 0) {
            count = -v;
            v = in.read<T>();
            byte_read += sizeof(T);
        }
        if (!(byte_read <= byte_length))
            raise_assertion_failure(ZEL_HERE, "Assertion 'byte_read <= byte_length'");
        if (!(symb + count - 1 <= symb_max))
            raise_assertion_failure(ZEL_HERE, "Assertion 'symb <= symb_max'");
        if (v < -1)
            raise_assertion_failure(ZEL_HERE, "Assertion 'code_length >= -1'");
        if (v >= 0) {
            runs.push_back({symb, count, static_cast<std::int32_t>(v)});
            coded += static_cast<std::uint64_t>(count);
            if (coded > max_symbols)
                raise_assertion_failure(ZEL_HERE, "Assertion 'coded_symbols <= sample_count'");
            max_len = std::max(max_len, static_cast<std::int32_t>(v));
        }
        symb += count;
        if (symb > symb_max) {
            if (byte_read != byte_length)
                raise_assertion_failure(ZEL_HERE, "Assertion 'byte_read == byte_length'");
            break;
        }
    }

    codelength result;
    result.m_map.reserve(static_cast<std::size_t>(coded));
    for (const run_t& r : runs)
        for (std::int64_t i = 0; i < r.count; ++i)
            result.m_map.emplace_back(static_cast<T>(r.first + i), r.len);
    result.m_max_codelen = max_len;
    return result;
}

template <typename T>
canonical_levels<T> build_canonical_levels(const codelength<T>& lengths) {
    using entry = typename codelength<T>::entry;
    std::vector<entry> wrk_array(lengths.entries().begin(), lengths.entries().end());
    ZEL_ASSERT(0 != wrk_array.size());
    std::stable_sort(wrk_array.begin(), wrk_array.end(),
                     [](const entry& a, const entry& b) { return a.second > b.second; });
    const std::int32_t max_len = wrk_array.front().second;
    // Lengths index the level table and shift 64-bit counters.
    if (max_len > 63)
        raise_assertion_failure(ZEL_HERE, "Assertion 'max_codelen < 64'");

    canonical_levels<T> out;
    out.levels.resize(static_cast<std::size_t>(max_len) + 1);
    out.order.reserve(wrk_array.size());
    for (const entry& e : wrk_array)
        out.order.push_back(e.first);

    std::uint64_t non_leaf = 0;  // inner nodes at the current level
    std::int64_t index = 0;
    bool complete = false;
    for (std::int32_t code_length = max_len; code_length >= 0; --code_length) {
        auto& lv = out.levels[static_cast<std::size_t>(code_length)];
        if (code_length < 64 && (std::uint64_t(1) << code_length) == non_leaf) {
            if (!(index == static_cast<std::int64_t>(wrk_array.size())))
                raise_assertion_failure(ZEL_HERE, "Assertion 'index == int( wrk_array.size() )'");
            complete = true;
            for (std::int32_t j = code_length; j >= 0; --j) {
                auto& rest = out.levels[static_cast<std::size_t>(j)];
                rest.first = std::uint64_t(1) << j;
                rest.count = 0;
                rest.offset = index;
            }
            break;
        }
        std::int64_t leaf = 0;
        while (index + leaf < static_cast<std::int64_t>(wrk_array.size()) &&
               wrk_array[index + leaf].second == code_length)
            ++leaf;
        if (!((0 == code_length) || (0 == ((non_leaf + leaf) & 0x01))))
            raise_assertion_failure(ZEL_HERE,
                                    "Assertion '( 0 == code_length ) || ( 0 == ( ( non_leaf + leaf ) & 0x01 ) )'");
        lv.first = non_leaf;
        lv.count = leaf;
        lv.offset = index;
        index += leaf;
        non_leaf = (non_leaf + static_cast<std::uint64_t>(leaf)) / 2;
        // An over-full level can only grow towards the root; stop it before
        // its codes overflow.
        if (code_length > 0 && non_leaf > (std::uint64_t(1) << (code_length - 1)))
            raise_assertion_failure(ZEL_HERE, "Assertion 'code table is complete'");
    }
    // A single symbol of length 0 is the one table that is not a full tree.
    const bool single = wrk_array.size() == 1 && max_len == 0;
    if (!complete && !single)
        raise_assertion_failure(ZEL_HERE, "Assertion 'code table is complete'");
    return out;
}

template class codelength<int>;
template class codelength<short>;
template canonical_levels<int> build_canonical_levels(const codelength<int>&);
template canonical_levels<short> build_canonical_levels(const codelength<short>&);

}  // namespace zel::iQor
