// Huffman coding of quantised samples: code lengths, table bytes, canonical
// codes, bit streams and decoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <zel/errors.h>
#include <zel/iQor/bitcode.h>
#include <zel/iQor/bitistream.h>
#include <zel/iQor/bitostream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/decoder.h>
#include <zel/iQor/histogram.h>
#include <zel/iQor/plane_writer.h>

using namespace zel::iQor;

namespace {

// Each int becomes one char, so values from 128 to 255, such as 0xFE, land as the matching byte
// even where char is signed. This lets expected tables be spelled out byte by byte.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

template <typename T>
void put_le(std::string& s, T v) {
    // Converting to the unsigned type first keeps the shifts well defined for negative values:
    // short -2 becomes 0xFFFE and is written FE FF, lowest byte first.
    auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (size_t i = 0; i < sizeof(T); ++i)
        s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Table bytes assembled by hand: signature, body length, body values.
template <typename T>
std::string table(std::initializer_list<std::int64_t> body, std::int64_t length_override = -1,
                  std::uint32_t signature = 0x00454C52u | (sizeof(T) << 24)) {
    // The body is built first so its real byte size is known for the length field. length_override
    // replaces that size only when it is 0 or more, which lets the damaged-table cases declare a
    // length the body does not have. The default signature puts sizeof(T) in its top byte, so int
    // tables carry 4 there and short tables 2, as the hand-written bytes in SingleSymbolBytes
    // show.
    std::string b;
    for (auto v : body)
        put_le<T>(b, static_cast<T>(v));
    std::string s;
    put_le<std::uint32_t>(s, signature);
    put_le<std::uint32_t>(s, static_cast<std::uint32_t>(length_override >= 0 ? length_override : b.size()));
    return s + b;
}

// Expects a logic error (an assertion of the codec) whose text contains `what`.
template <typename F>
void expect_huffman_assertion(F&& f, const std::string& what) {
    // Only the codec's logic error is caught: a runtime error or any other exception escapes and
    // fails the test. A normal return is reported as a failure that names the expected text.
    try {
        f();
        ADD_FAILURE() << "no error, expected " << what;
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
    }
}

// Code lengths computed independently: the standard library's binary heap
// (a priority queue with greater-than on weights), ties as it breaks them.
template <typename T>
std::vector<std::pair<T, int>> reference_lengths(const histogram<T>& h) {
    // A node holds only a weight and an index into parent. Leaves take indices 0..leaves-1 in
    // ascending symbol order, and merged nodes take the indices after them.
    struct N {
        std::uint64_t w;
        int id;
    };
    // Weights alone are compared, so among equal weights the order is whatever the heap's sifting
    // leaves. The codec's lengths are checked to agree with exactly that order (see
    // TiesFollowTheHeapRule).
    struct Greater {
        bool operator()(const N& a, const N& b) const { return a.w > b.w; }
    };
    std::priority_queue<N, std::vector<N>, Greater> q;
    std::vector<int> parent;
    std::vector<T> symbol;
    for (std::int64_t i = 0; i < h.size(); ++i)
        if (h.count(i) > 0) {
            q.push({h.count(i), static_cast<int>(parent.size())});
            parent.push_back(-1);
            symbol.push_back(static_cast<T>(h.min() + i));
        }
    const size_t leaves = parent.size();
    // Each pass pops the two lightest nodes and links both to a new parent whose weight is their
    // sum. With n leaves this runs n - 1 times; with a single leaf it never runs, which leaves
    // that leaf at depth 0.
    while (q.size() > 1) {
        N a = q.top();
        q.pop();
        N b = q.top();
        q.pop();
        const int id = static_cast<int>(parent.size());
        parent.push_back(-1);
        parent[a.id] = id;
        parent[b.id] = id;
        q.push({a.w + b.w, id});
    }
    std::vector<std::pair<T, int>> out;
    // A leaf's code length is its number of ancestors, counted by following parent links until the
    // root's -1.
    for (size_t i = 0; i < leaves; ++i) {
        int d = 0;
        for (int p = parent[i]; p >= 0; p = parent[p])
            ++d;
        out.emplace_back(symbol[i], d);
    }
    return out;
}

// The optimal cost: the sum of all merged weights.
template <typename T>
std::uint64_t optimal_cost(const histogram<T>& h) {
    // Each merge adds its summed weight once, so every leaf's weight is counted once per level it
    // sits below the root, and the total equals the sum of count times length. Weights 1, 1, 2, 2
    // merge as 2, then 4, then 6: a cost of 12, which is six samples at 2 bits.
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> q;
    for (std::int64_t i = 0; i < h.size(); ++i)
        if (h.count(i) > 0)
            q.push(h.count(i));
    std::uint64_t cost = 0;
    while (q.size() > 1) {
        auto a = q.top();
        q.pop();
        auto b = q.top();
        q.pop();
        cost += a + b;
        q.push(a + b);
    }
    return cost;
}

template <typename T>
std::vector<T> random_samples(std::mt19937& rng, size_t n, T lo, T hi, double skew) {
    std::vector<T> v(n);
    // About 70% of samples take a geometric magnitude with a random sign, clustered at 0 and more
    // tightly so the larger skew is. The rest are uniform over [lo, hi], which scatters rare
    // symbols across the range. Clamping keeps the geometric tail inside the range.
    std::geometric_distribution<int> geo(skew);
    std::uniform_int_distribution<std::int64_t> any(lo, hi);
    std::bernoulli_distribution pick(0.7);
    for (auto& x : v) {
        if (pick(rng)) {
            std::int64_t g = geo(rng);
            if (rng() & 1)
                g = -g;
            x = static_cast<T>(std::clamp<std::int64_t>(g, lo, hi));
        } else {
            x = static_cast<T>(any(rng));
        }
    }
    return v;
}

template <typename T>
void huffman_round_trip(const std::vector<T>& samples, int rows, int cols) {
    // The histogram spans exactly the smallest to the largest sample, so h.count(i) is indexed
    // from h.min(). The samples must not be empty, because both iterators are dereferenced.
    const auto [mn, mx] = std::minmax_element(samples.begin(), samples.end());
    histogram<T> h(samples.data(), static_cast<std::int64_t>(samples.size()), *mn, *mx);
    codelength<T> cl(h);
    std::string tbl;
    cl.write(tbl);
    // The sample count is the limit the reader checks the table's total number of coded symbols
    // against.
    const codelength<T> back = codelength<T>::read(tbl, samples.size());
    ASSERT_EQ(back.entries(), cl.entries());
    ASSERT_EQ(back.max_codelength(), cl.max_codelength());

    // Kraft equality (a single symbol has the length-0 code).
    if (cl.entries().size() > 1) {
        // Each term is a power of two, and the lengths these tests reach lie well within long
        // double's precision, so the sum is exact and can be compared with ==. A complete prefix
        // code sums to exactly 1.
        long double kraft = 0;
        for (auto& [s, l] : cl.entries())
            kraft += std::ldexp(1.0L, -l);
        EXPECT_EQ(kraft, 1.0L);
    }
    // Optimal cost and the reference heap's lengths.
    std::uint64_t cost = 0;
    // This is the cost of the codec's lengths, weighted by each symbol's count. It must equal the
    // minimum from optimal_cost, and each length must then match the heap reference in symbol
    // order.
    for (auto& [s, l] : cl.entries())
        cost += h.count(static_cast<std::int64_t>(s) - h.min()) * static_cast<std::uint64_t>(l);
    EXPECT_EQ(cost, optimal_cost(h));
    auto ref = reference_lengths(h);
    ASSERT_EQ(ref.size(), cl.entries().size());
    for (size_t i = 0; i < ref.size(); ++i)
        EXPECT_EQ(ref[i].second, cl.entries()[i].second) << "symbol " << ref[i].first;

    // Encode and decode.
    bitcode<T> codes(cl);
    std::string stream;
    // The true flag selects the swapping mode, which BitStream shows writes each 32-bit word most
    // significant byte first. close() pads the last word, so the stream is a whole number of
    // 4-byte words.
    bitostream out(stream, true);
    write_plane(out, samples.data(), codes, cl, rows, cols, nullptr);
    out.close();
    EXPECT_EQ(stream.size() % 4, 0u);
    decoder<T> dec(back);
    bitistream in(stream.data(), stream.size(), true);
    for (size_t i = 0; i < samples.size(); ++i) {
        T s = 0;
        // With one symbol the plane carries one bit per sample (see SingleSymbolBytes). The
        // decoder is therefore bypassed: the bit is skipped and the table's only symbol is used.
        if (back.single_symbol()) {
            in.skip(1);
            s = back.min_symbol();
        } else {
            // decode returns the length of the code it consumed. A result of 0 means no code
            // matched, and anything longer than the table's longest code would be a misread.
            const auto len = dec.decode(in, s);
            ASSERT_NE(len, 0u);
            ASSERT_LE(len, static_cast<std::uint32_t>(back.max_codelength()));
        }
        ASSERT_EQ(s, samples[i]) << "at " << i;
    }
}

}  // namespace

TEST(HuffmanTable, SingleSymbolBytes) {
    std::vector<int> b(5, 7);
    // Five copies of 7 give one symbol with the length-0 code. The table is the signature ending
    // in 4, a body length of 12, then min 7, max 7 and length 0, each a little-endian int.
    codelength<int> cl(histogram<int>(b.data(), 5, 7, 7));
    EXPECT_EQ(cl.max_codelength(), 0);
    std::string t;
    cl.write(t);
    EXPECT_EQ(t, bytes({'R', 'L', 'E', 4, 12, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));

    std::vector<short> c(3, -2);
    // The histogram range -3..4 is wider than the data, but the table's min and max are both the
    // used symbol -2 (FE FF). The body is therefore three shorts, 6 bytes.
    codelength<short> cs(histogram<short>(c.data(), 3, -3, 4));
    std::string ts;
    cs.write(ts);
    EXPECT_EQ(ts, bytes({'R', 'L', 'E', 2, 6, 0, 0, 0, 0xFE, 0xFF, 0xFE, 0xFF, 0, 0}));
    EXPECT_TRUE(cs.single_symbol());

    // The plane goes out as one 0 bit per sample.
    bitcode<short> codes(cs);
    std::string stream;
    bitostream out(stream, true);
    std::vector<short> plane(40, -2);
    // Forty samples give forty zero bits, and close() pads them to two 32-bit words: 8 zero bytes.
    write_plane(out, plane.data(), codes, cs, 4, 10, nullptr);
    out.close();
    EXPECT_EQ(stream, std::string(8, '\0'));
}

TEST(HuffmanTable, RunsAndGapsAreWrittenAsRunEntries) {
    // Lengths 3, 3, 3, two absent values, 5: entries -3, 3, -2, -1, 5.
    const std::string t = table<int>({10, 15, -3, 3, -2, -1, 5});
    // entries() lists only symbols that have a code, so 13 and 14 are missing. Writing the read
    // table must reproduce the identical bytes, so the writer has to form runs exactly as this
    // body does.
    const auto cl = codelength<int>::read(t, 100);
    const std::vector<std::pair<int, std::int32_t>> expect = {{10, 3}, {11, 3}, {12, 3}, {15, 5}};
    EXPECT_EQ(cl.entries(), expect);
    EXPECT_EQ(cl.max_codelength(), 5);
    std::string again;
    cl.write(again);
    EXPECT_EQ(again, t);

    // The same body at 16 bits, with min -4 and max 1, must also come back byte for byte.
    const std::string ts = table<short>({-4, 1, -3, 3, -2, -1, 5});
    std::string again_s;
    codelength<short>::read(ts, 100).write(again_s);
    EXPECT_EQ(again_s, ts);
}

TEST(HuffmanTable, LongRunsSplitAtTheTypeLimit) {
    // 32768 equally frequent 16-bit values: one run longer than 32767.
    std::vector<short> v;
    for (int i = -16384; i < 16384; ++i)
        v.push_back(static_cast<short>(i));
    // Equal weights over 2^15 symbols give each symbol a 15-bit code. A run count is a single
    // value of the symbol type, so one short run holds at most 32767 symbols. The table therefore
    // writes -32767 with 15, then a lone 15 for the last symbol.
    codelength<short> cl(histogram<short>(v.data(), static_cast<std::int64_t>(v.size()), -16384, 16383));
    EXPECT_EQ(cl.max_codelength(), 15);
    std::string t;
    cl.write(t);
    EXPECT_EQ(t, table<short>({-16384, 16383, -32767, 15, 15}));
    EXPECT_EQ(codelength<short>::read(t, v.size()).entries(), cl.entries());
}

TEST(HuffmanTable, TiesFollowTheHeapRule) {
    // Weights 1, 1, 2, 2: after merging the two 1s three nodes weigh 2; the
    // heap merges the two leaves next, so every length is 2 (a queue that
    // preferred the new node would give 1, 2, 3, 3).
    std::vector<int> s = {0, 1, 2, 2, 3, 3};
    // Counts: 0 and 1 appear once each, 2 and 3 twice each.
    codelength<int> cl(histogram<int>(s.data(), 6, 0, 3));
    const std::vector<std::pair<int, std::int32_t>> expect = {{0, 2}, {1, 2}, {2, 2}, {3, 2}};
    EXPECT_EQ(cl.entries(), expect);
}

TEST(HuffmanTable, SixteenBitSpanLimit) {
    std::vector<short> v = {-16384, 16384};
    // The range -16384..16384 holds 32769 values, one more than the 32768 accepted below.
    // codelength refuses it with a runtime error, not a logic error.
    histogram<short> h(v.data(), 2, -16384, 16384);  // 32769 values
    try {
        codelength<short> cl(h);
        FAIL();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Histogram index out of range");
    }
    std::vector<short> ok = {-16384, 16383};
    EXPECT_NO_THROW(codelength<short>(histogram<short>(ok.data(), 2, -16384, 16383)));
}

TEST(HuffmanTable, HistogramMergeAndRange) {
    std::vector<short> a = {1, 2, 2}, b = {-3, 2};
    histogram<short> ha(a.data(), 3, 1, 2), hb(b.data(), 2, -3, 5);
    // ha covers 1..2 and hb covers -3..5, so the merge widens ha to -3..5 and count() is then
    // indexed from -3. Index 0 is -3 with 1, index 4 is 1 with 1, and index 5 is 2 with two counts
    // from ha plus one from hb, giving 3.
    ha.merge(hb);
    EXPECT_EQ(ha.min(), -3);
    EXPECT_EQ(ha.max(), 5);
    EXPECT_EQ(ha.count(0), 1u);
    EXPECT_EQ(ha.count(4), 1u);
    EXPECT_EQ(ha.count(5), 3u);
    // Nine values give valid indices 0..8, so both 9 and -1 throw. A sample of 7 outside the
    // declared range 0..6 throws too.
    EXPECT_THROW(ha.count(9), zel::_nvserror_runtime);
    EXPECT_THROW(ha.count(-1), zel::_nvserror_runtime);
    std::vector<short> out = {7};
    EXPECT_THROW(histogram<short>(out.data(), 1, 0, 6), zel::_nvserror_runtime);
    expect_huffman_assertion([] { histogram<int>(nullptr, 0, 3, 2); }, "m_max >= m_min");
}

// Planes of a full-size image are counted in pieces on the threads: the
// counts equal a plain tally, with runs of equal samples (as near zero) and
// a sample count that is no multiple of the piece or of four; a sample out of
// range anywhere still raises the error.
TEST(HuffmanTable, LargeHistogramsMatchAPlainTally) {
    std::mt19937 rng(77);
    // 5 * 2^18 + 3 = 1310723 samples, which is neither a multiple of 4 nor of the power of two
    // 2^18. Splitting the plane into such pieces leaves a ragged last one.
    const std::int64_t count = 5 * (std::int64_t(1) << 18) + 3;
    for (const bool runs : {false, true}) {
        std::vector<short> v(static_cast<std::size_t>(count));
        std::uniform_int_distribution<int> value(-50, 70), length(1, 40);
        for (std::size_t i = 0; i < v.size();) {
            const short x = static_cast<short>(value(rng));
            // With runs on, each value repeats 1 to 40 times, cut short at the end of the plane.
            const std::size_t n = runs ? static_cast<std::size_t>(length(rng)) : 1;
            for (std::size_t k = 0; k < n && i < v.size(); ++k) v[i++] = x;
        }
        std::vector<std::uint64_t> tally(121, 0);
        for (short x : v) ++tally[static_cast<std::size_t>(x + 50)];
        histogram<short> h(v.data(), count, -50, 70);
        for (int i = 0; i < 121; ++i) EXPECT_EQ(h.count(i), tally[static_cast<std::size_t>(i)]) << i;
        // add() counts into the existing bins, so every count doubles.
        h.add(v.data(), count);
        for (int i = 0; i < 121; ++i) EXPECT_EQ(h.count(i), 2 * tally[static_cast<std::size_t>(i)]) << i;
        // The out-of-range value 71 is planted in turn at 2^19, just past the middle and at the
        // last sample. It is restored each time so that each position is tested alone.
        for (const std::int64_t at : {std::int64_t(1) << 19, count / 2 + 1, count - 1}) {
            const short keep = v[static_cast<std::size_t>(at)];
            v[static_cast<std::size_t>(at)] = 71;
            EXPECT_THROW(histogram<short>(v.data(), count, -50, 70), zel::_nvserror_runtime) << at;
            v[static_cast<std::size_t>(at)] = keep;
        }
    }
}

TEST(HuffmanProperties, RandomHistogramsRoundTrip) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 60; ++trial) {
        const int rows = 1 + static_cast<int>(rng() % 40);
        const int cols = 1 + static_cast<int>(rng() % 60);
        // skew lies in [0.05, 0.941]. Odd trials use 16-bit samples in ±3000 and even trials
        // 32-bit samples in ±100000, on planes of 1..40 rows by 1..60 columns.
        const double skew = 0.05 + 0.9 * (rng() % 100) / 100.0;
        if (trial % 2) {
            auto v = random_samples<short>(rng, static_cast<size_t>(rows) * cols, -3000, 3000, skew);
            huffman_round_trip(v, rows, cols);
        } else {
            auto v = random_samples<int>(rng, static_cast<size_t>(rows) * cols, -100000, 100000, skew);
            huffman_round_trip(v, rows, cols);
        }
        // Stops at the first fatal failure so that one fault does not repeat across the remaining
        // trials.
        if (HasFatalFailure())
            return;
    }
    // Uniform planes and two-valued planes.
    huffman_round_trip(std::vector<int>(77, -5), 7, 11);
    huffman_round_trip(std::vector<short>{1, 2, 1, 1}, 2, 2);
}

TEST(HuffmanProperties, LongCodesStopAtThirtyTwoBits) {
    // Fibonacci weights give a code one bit longer per symbol: 34 symbols
    // reach 33 bits.
    std::vector<short> v;
    // With Fibonacci counts 1, 1, 2, 3, 5, ... each merge joins the newest node with the next
    // leaf. The tree becomes a chain, so n symbols reach n - 1 bits and 34 symbols reach 33.
    std::uint64_t a = 1, b = 1;
    for (short s = 0; s < 34; ++s) {
        v.insert(v.end(), a, s);
        const auto c = a + b;
        a = b;
        b = c;
    }
    codelength<short> cl(histogram<short>(v.data(), static_cast<std::int64_t>(v.size()), 0, 33));
    EXPECT_EQ(cl.max_codelength(), 33);
    bitcode<short> codes(cl);
    std::string stream;
    bitostream out(stream, true);
    // The plane writer refuses the 33-bit code because more than 32 bits would have to be put at
    // once.
    expect_huffman_assertion([&] { write_plane(out, v.data(), codes, cl, 1, static_cast<int>(v.size()), nullptr); },
                     "count <= CACHE_SIZE");
    // A decoder refuses a table whose codes cannot be read in one piece.
    std::string t;
    cl.write(t);
    const auto back = codelength<short>::read(t, v.size());
    expect_huffman_assertion([&] { decoder<short> d(back); }, "max_codelen <= CACHE_SIZE");
}

TEST(BitStream, CloseAndShortInput) {
    std::string s;
    bitostream out(s, true);
    // 33 bits leave one bit in the second word. It lands at the top, 0x80000000, written as 80 00
    // 00 00 in swap mode, and close() zero-fills the rest.
    out.put(0xFFFFFFFFu, 32);
    out.put(1, 1);
    out.close();
    EXPECT_EQ(s, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}));
    expect_huffman_assertion([&] { out.put(0, 33); }, "count <= CACHE_SIZE");

    // Little-endian words without the swap.
    std::string le;
    // Without the swap, each word keeps its least significant byte first.
    bitostream out_le(le, false);
    out_le.put(0x12345678u, 32);
    out_le.close();
    EXPECT_EQ(le, bytes({0x78, 0x56, 0x34, 0x12}));

    // Reading past a short stream yields zero bits.
    const std::string three = bytes({0xAB, 0xCD, 0xEF});
    // In swap mode the three bytes form the top of a word, so the first 12 bits are 0xABC. peek
    // leaves them in place, get(4) takes 0xA and get(20) takes the remaining 0xBCDEF; only zero
    // bits follow.
    bitistream in(three.data(), three.size(), true);
    EXPECT_EQ(in.peek(12), 0xABCu);
    EXPECT_EQ(in.get(4), 0xAu);
    EXPECT_EQ(in.get(20), 0xBCDEFu);
    EXPECT_EQ(in.get(32), 0u);
    EXPECT_EQ(in.get(32), 0u);
    expect_huffman_assertion([&] { in.peek(33); }, "bitcount <= CACHE_SIZE");
    expect_huffman_assertion([] { bitistream empty(nullptr, 0, true); }, "m_is.eof() == false");
}

TEST(HuffmanTable, DamagedTablesAreRefused) {
    struct Case {
        const char* name;
        bool is16;
        std::string bytes;
        std::uint64_t limit;
        const char* message;
    };
    // The declared length counts 24 body bytes. Cutting 2 leaves the reader short in the middle of
    // the last value.
    std::string short_body = table<int>({0, 3, 1, 1, 2, 2});
    short_body.resize(short_body.size() - 2);
    // In the 16-bit case the reader meets a signature ending in 4. The 12-byte override covers
    // min, max and the run count, so the run's length lies past the body. In the 2^31 case, runs
    // of 2147483647, 2147483647 and 2 symbols cover 2^32 symbols in 32 body bytes, against a limit
    // of 2^20. The last case has a run of 10 symbols against a limit of 9.
    const std::vector<Case> cases = {
        {"bad signature", false, table<int>({0, 1, 1, 1}, -1, 0x02454C52u), 10, "signature_correct == signature"},
        {"32-bit table read for 16-bit symbols", true, table<int>({0, 1, 1, 1}), 10,
         "signature_correct == signature"},
        {"body of 2S", false, table<int>({0, 1}), 10, "byte_length > 2 * sizeof( symbol_t )"},
        {"16-bit body of 2S", true, table<short>({0, 1}), 10, "byte_length > 2 * sizeof( symbol_t )"},
        {"empty input", false, std::string(), 10, "is.good()"},
        {"short body", false, short_body, 10, "is.good()"},
        {"max below min", false, table<int>({5, 4, 1, 1}), 10, "symb_max >= symb_min"},
        {"run past the largest symbol", false, table<int>({0, 3, -5, 2}), 10, "symb <= symb_max"},
        {"entries past the body length", false, table<int>({0, 3, -4, 2}, 12), 10, "byte_read <= byte_length"},
        {"bytes left after the largest symbol", false, table<int>({0, 1, 1, 1, 7}), 10,
         "byte_read == byte_length"},
        {"length below -1", false, table<int>({0, 1, -2, -7}), 10, "code_length >= -1"},
        {"2^31 symbols in a few bytes", false,
         table<int>({INT32_MIN, INT32_MAX, -2147483647, 31, -2147483647, 31, -2, 31}), 1u << 20,
         "coded_symbols <= sample_count"},
        {"more symbols than samples", true, table<short>({0, 9, -10, 4}), 9, "coded_symbols <= sample_count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.is16)
            expect_huffman_assertion([&] { codelength<short>::read(c.bytes, c.limit); }, c.message);
        else
            expect_huffman_assertion([&] { codelength<int>::read(c.bytes, c.limit); }, c.message);
    }
}

TEST(HuffmanTable, TruncatedTableEndsWithoutTheLastSymbols) {
    // A body that stops early leaves the remaining symbols without codes.
    const auto cl = codelength<int>::read(table<int>({0, 5, 1, 1}), 10);
    const std::vector<std::pair<int, std::int32_t>> expect = {{0, 1}, {1, 1}};
    EXPECT_EQ(cl.entries(), expect);
}

TEST(HuffmanDecoder, IncompleteAndOverfullTablesAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // None of these sums to 1 under Kraft's rule: 1/2, 3/4, 3/2, 2, and 70000/2^17 (about 0.53).
    // The last case has two length-0 codes, which would both be empty.
    const std::vector<Case> cases = {
        {"one code of length 1", table<int>({0, 0, 1})},
        {"lengths 1 and 2", table<int>({0, 1, 1, 2})},
        {"three codes of length 1", table<int>({0, 2, -3, 1})},
        {"four codes of length 1", table<int>({0, 3, -4, 1})},
        {"70000 codes of length 17", table<int>({0, 69999, -70000, 17})},
        {"two codes of length 0", table<int>({0, 1, -2, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit 100000 lets the 70000-symbol run pass the reader's count check, so only the
        // decoder objects.
        const auto cl = codelength<int>::read(c.bytes, 100000);
        EXPECT_THROW(decoder<int> d(cl), zel::_nvserror_logic);
    }
    // An empty table (every symbol without code).
    const auto none = codelength<int>::read(table<int>({0, 3, -4, -1}), 10);
    EXPECT_TRUE(none.empty());
    EXPECT_THROW(decoder<int> d(none), zel::_nvserror_logic);
}

TEST(HuffmanDecoder, LongCodesBeyondTheLookup) {
    // Fibonacci weights up to 25 bits: codes beyond the 16-bit lookup.
    std::vector<int> v;
    // 26 Fibonacci counts give a 25-bit longest code. The symbols s*3-20 run from -20 to 55 in
    // steps of 3, so the table also carries the values between them that have no code.
    std::uint64_t a = 1, b = 1;
    for (int s = 0; s < 26; ++s) {
        v.insert(v.end(), a, s * 3 - 20);
        const auto c = a + b;
        a = b;
        b = c;
    }
    std::mt19937 rng(7);
    // Shuffling mixes long and short codes through the stream instead of grouping them by symbol.
    std::shuffle(v.begin(), v.end(), rng);
    const int n = static_cast<int>(v.size());
    huffman_round_trip(v, 1, n);
}
