/*
 * Tests the registries of input and output factories, using fake drivers registered inside each
 * test: probing a stream by content, lookup by name or alias, and the description tree of the
 * input side. The fakes write into a shared record() the readers they were asked, the stream's
 * state and position when asked, and a flag from output creation. Each test starts with empty
 * subdriver pools and a reset record, and the pools are emptied again afterwards so registrations
 * never leak between tests.
 */
#include <gtest/gtest.h>

#include "io/fake_drivers.h"

#include <zel/io/factories.h>

#include <sstream>

using namespace zel_test;
using zel::common_driver::register_subdriver;
using zel::io::input_factories;
using zel::io::output_factories;

namespace {

class Factories : public testing::Test {
protected:
    // The pools are emptied before the record is reset, so nothing left over from a previous test
    // writes into the fresh record.
    void SetUp() override {
        zel::common_driver::destroy_subdriver_pools();
        record().reset();
    }
    void TearDown() override { zel::common_driver::destroy_subdriver_pools(); }
};

// Only _nvserror_runtime is caught. Other throws escape, which is why the int throw below is
// checked with EXPECT_THROW instead.
std::string factory_message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no runtime error>";
}

// The key of the file that open_any returns for the given bytes.
std::string probe(std::istream& in) { return input_factories().open_any(in)->format_key(); }

}  // namespace

// Readers are asked in the order they were registered. "oom" and "std" refuse by throwing
// bad_alloc or a standard exception.
TEST_F(Factories, ProbingTakesTheFirstAcceptingReaderFromPositionZero) {
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("aaa", "AB"));
    register_subdriver("input_driver",
                       std::make_unique<fake_input_factory>("oom", "OO", std::set<std::string>{}, refusal::bad_alloc));
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("std", "SS", std::set<std::string>{},
                                                                            refusal::std_exception));
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("bbb", "A"));
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("ccc", "C"));

    struct probe_case {
        std::string bytes;
        std::string state;  // "", "eof", "fail", "moved"
        std::string expect;  // key, or the error message
    };
    const std::vector<probe_case> cases = {
        {std::string("AB\x02\x03", 4), "", "aaa"},           // both aaa and bbb accept: aaa is earlier
        {std::string("AX\x02\x03", 4), "", "bbb"},           // aaa refuses, later ones still asked
        {std::string("C\x01\x01", 3), "eof", "ccc"},         // a stream at EOF is probed anew
        {std::string("C\x01\x01", 3), "fail", "ccc"},        // so is one with failbit set
        {std::string("AB\x01\x01", 4), "moved", "aaa"},      // and one moved away from 0
        {std::string("SS", 2), "", "Input file is of unknown format"},  // magic without size bytes
        {std::string(), "", "Input file is of unknown format"},        // empty stream
        {std::string("zzzz", 4), "fail", "Input file is of unknown format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + "/" + c.state);
        record().reset();
        std::istringstream in(c.bytes);
        if (c.state == "eof") {
            char sink[16];
            in.read(sink, sizeof sink);
            ASSERT_TRUE(in.eof());
        } else if (c.state == "fail") {
            in.setstate(std::ios::failbit);
        } else if (c.state == "moved") {
            in.seekg(2);
        }
        // An expectation three characters long is a format key, anything longer is an error
        // message; this only works because every key here has three letters.
        if (c.expect.size() == 3)
            EXPECT_EQ(probe(in), c.expect);
        else
            EXPECT_EQ(factory_message_of([&] { probe(in); }), c.expect);
        // Every reader asked got a clean stream at position 0.
        for (std::size_t i = 0; i < record().tried.size(); ++i) {
            EXPECT_TRUE(record().start_good[i]) << record().tried[i];
            EXPECT_EQ(record().start_pos[i], std::streampos(0)) << record().tried[i];
        }
    }
    // A refusal by bad_alloc or a standard exception passes to the next reader.
    record().reset();
    std::istringstream in("zz");
    EXPECT_EQ(factory_message_of([&] { probe(in); }), "Input file is of unknown format");
    EXPECT_EQ(record().tried, (std::vector<std::string>{"aaa", "oom", "std", "bbb", "ccc"}));
}

// The int thrown by "odd" escapes open_any and ends the probe, so "ccc" is never asked even though
// its bytes would match.
TEST_F(Factories, AThrowOutsideTheStandardFamilyEndsTheProbe) {
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("aaa", "AB"));
    register_subdriver("input_driver",
                       std::make_unique<fake_input_factory>("odd", "OD", std::set<std::string>{}, refusal::non_std));
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("ccc", "C"));
    std::istringstream in(std::string("C\x01\x01", 3));
    EXPECT_THROW(probe(in), int);
    EXPECT_EQ(record().tried, (std::vector<std::string>{"aaa", "odd"}));
}

// Lookup is exact and case-sensitive, and each direction has its own table: "meta" exists only for
// output, while "bin", "pic" and "raw" exist only for input.
TEST_F(Factories, LookupByNameOrAliasIsExactAndPerDirection) {
    // The real table's names and aliases, as fakes.
    for (const auto& [name, aliases] : std::vector<std::pair<std::string, std::set<std::string>>>{
             {"qor", {}}, {"bmp", {}}, {"bin", {}}, {"jpeg", {"jpg"}}, {"exr", {}}, {"pic", {"hdr"}},
             {"raw", {}}, {"tiff", {"tif"}}})
        register_subdriver("input_driver", std::make_unique<fake_input_factory>(name, "M" + name, aliases));
    for (const auto& [name, aliases] : std::vector<std::pair<std::string, std::set<std::string>>>{
             {"qor", {}}, {"bmp", {}}, {"jpeg", {"jpg"}}, {"meta", {}}, {"exr", {}}, {"tiff", {"tif"}}})
        register_subdriver("output_driver", std::make_unique<fake_output_factory>(name, aliases));

    const std::vector<std::pair<std::string, std::string>> input_cases = {
        {"tif", "tiff"}, {"jpg", "jpeg"}, {"hdr", "pic"}, {"bin", "bin"},
        {"TIF", "Illegal input format 'TIF' specified"},
        {"meta", "Illegal input format 'meta' specified"},
        {"", "Illegal input format '' specified"},
    };
    for (const auto& [name, expect] : input_cases) {
        SCOPED_TRACE(name);
        // The file's magic is the key's; the stream is opened where it stands.
        std::istringstream in(std::string("garbageM") + expect + "\x01\x01");
        in.seekg(7);
        if (expect.find(' ') == std::string::npos)
            EXPECT_EQ(input_factories().open(name, in)->format_key(), expect);
        else
            EXPECT_EQ(factory_message_of([&] { input_factories().open(name, in); }), expect);
    }
    // A reader chosen by name is not rewound: at position 0 it refuses, and
    // its own refusal passes through.
    std::istringstream at_zero("garbageMtiff\x01\x01");
    EXPECT_EQ(factory_message_of([&] { input_factories().open("tiff", at_zero); }), "not a fake file");

    zel::image::_internal_image_meta meta(2, 2, 1.0f);
    const std::vector<std::pair<std::string, std::string>> output_cases = {
        {"tif", "tiff"}, {"jpg", "jpeg"}, {"meta", "meta"},
        {"pic", "Illegal output format specified: 'pic'"},
        {"raw", "Illegal output format specified: 'raw'"},
        {"bin", "Illegal output format specified: 'bin'"},
        {"JPG", "Illegal output format specified: 'JPG'"},
    };
    for (const auto& [name, expect] : output_cases) {
        SCOPED_TRACE(name);
        if (expect.find(' ') == std::string::npos) {
            // The true passed here is what record().original is expected to report.
            EXPECT_EQ(output_factories().create_output_file(name, &meta, true)->format_key(), expect);
            EXPECT_TRUE(record().original);
        } else {
            EXPECT_EQ(factory_message_of([&] { output_factories().create_output_file(name, &meta, false); }), expect);
        }
    }
}

TEST_F(Factories, InputDescriptionHoldsOneNodePerReader) {
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("jpeg", "J", std::set<std::string>{"jpg"}));
    register_subdriver("input_driver", std::make_unique<fake_input_factory>("tiff", "T", std::set<std::string>{"tif"}));
    register_subdriver("output_driver", std::make_unique<fake_output_factory>("meta"));

    // The root "input" node holds one subnode per registered reader, keyed by format key. The
    // output driver "meta" must not appear, and kind_name reports each direction's pool name.
    const zel::_config_node node = input_factories().describe();
    EXPECT_EQ(node.get_name(), "input");
    EXPECT_EQ(node.get_description(), "Input driver");
    EXPECT_TRUE(node.get_aliases().empty());
    ASSERT_EQ(node.get_subnodes().size(), 2u);
    const auto& jpeg = *node.get_subnodes().at("jpeg");
    EXPECT_EQ(jpeg.get_description(), "fake reader jpeg");
    EXPECT_EQ(jpeg.get_parameters().at("flag").default_value, L"false");
    EXPECT_EQ(node.get_subnodes().count("meta"), 0u);
    EXPECT_EQ(input_factories().kind_name(), "input_driver");
    EXPECT_EQ(output_factories().kind_name(), "output_driver");
}
