// Task controllers and the shared progress counter (single-threaded behaviour).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <zel/errors.h>
#include <zel/task_controller.h>

namespace {

// Keeps every reported fraction in arrival order.
struct recorder : zel::_task_controller {
    std::vector<float> reports;
    void set_progress(float fraction) override { reports.push_back(fraction); }
};

// Raises on every report from the n-th on.
struct cancelling_recorder : zel::_task_controller {
    explicit cancelling_recorder(int n) : cancel_at(n) {}
    int cancel_at;
    std::vector<float> reports;
    void set_progress(float fraction) override {
        reports.push_back(fraction);
        // The size already counts the current report, so cancel_at 1 raises on the very first one.
        if (static_cast<int>(reports.size()) >= cancel_at)
            zel::raise_cancelled();
    }
};

TEST(ScaledController, MapsIntoItsSubRangeWithoutClamping) {
    recorder parent;
    // Integer pairs name stage i of n: (2, 4) maps 0..1 onto 0.5..0.75; float pairs (0.3, 1.0)
    // give the range itself.
    zel::_task_controller_scaled stage2of4(parent, 2, 4);
    zel::_task_controller_scaled tail(parent, 0.3f, 1.0f);
    // The parent may also be passed by pointer.
    zel::_task_controller_scaled third(&parent, 1, 3);

    struct {
        zel::_task_controller_scaled* controller;
        float in;
        float out;
    } const cases[] = {
        {&stage2of4, 0.0f, 0.5f},
        {&stage2of4, 1.0f, 0.75f},
        {&stage2of4, 0.5f, 0.625f},
        {&tail, 0.5f, 0.65f},
        {&tail, 0.0f, 0.3f},
        {&tail, 1.0f, 1.0f},
        // No clamping: values outside 0..1 are mapped and passed on.
        {&stage2of4, 2.0f, 1.0f},
        {&stage2of4, -1.0f, 0.25f},
        {&third, 0.0f, 1.0f / 3.0f},
        {&third, 1.0f, 2.0f / 3.0f},
    };
    for (const auto& c : cases) {
        parent.reports.clear();
        c.controller->set_progress(c.in);
        ASSERT_EQ(parent.reports.size(), 1u);
        EXPECT_FLOAT_EQ(parent.reports[0], c.out) << "from " << c.controller->from() << " to "
                                                  << c.controller->to() << " at " << c.in;
    }
}

TEST(ScaledController, ComputesInSinglePrecision) {
    // 0.3f + (1 - 0.3f) * 0.5f, rounded to float at each step.
    recorder parent;
    zel::_task_controller_scaled tail(parent, 0.3f, 1.0f);
    tail.set_progress(0.5f);
    // volatile forces every intermediate into a float, so the expected value is rounded at each
    // step as the controller must round, with no wider precision kept.
    volatile float from = 0.3f, span = 1.0f - from, half = 0.5f;
    volatile float product = span * half;
    const float expected = from + product;
    ASSERT_EQ(parent.reports.size(), 1u);
    EXPECT_EQ(parent.reports[0], expected);
}

TEST(ScaledController, NestedStagesComposeTheirMappings) {
    recorder parent;
    zel::_task_controller_scaled second_half(parent, 0.5f, 1.0f);
    // Stage 3 of 4 inside 0.5..1 maps 0 to 0.5 + 0.5 * 0.75 = 0.875 and 1 to 1.0.
    zel::_task_controller_scaled last_quarter_of_it(second_half, 3, 4);
    last_quarter_of_it.set_progress(0.0f);
    last_quarter_of_it.set_progress(1.0f);
    ASSERT_EQ(parent.reports.size(), 2u);
    EXPECT_FLOAT_EQ(parent.reports[0], 0.875f);
    EXPECT_FLOAT_EQ(parent.reports[1], 1.0f);
}

TEST(ScaledController, CancellationFromTheParentPassesThrough) {
    cancelling_recorder parent(1);
    zel::_task_controller_scaled stage(parent, 0, 2);
    try {
        stage.set_progress(0.5f);
        FAIL() << "no cancellation";
    } catch (const zel::_nvserror_cancelled& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
}

TEST(ScaledController, RefusesANullParent) {
    try {
        // A null parent is refused at construction with an assertion-style logic error.
        zel::_task_controller_scaled stage(static_cast<zel::_task_controller*>(nullptr), 0, 2);
        FAIL() << "accepted a null parent";
    } catch (const zel::_nvserror_logic& e) {
        EXPECT_STREQ(e.what(), "Assertion '0 != parent'");
    }
}

TEST(DummyController, AcceptsAnyFraction) {
    zel::_task_controller_dummy dummy;
    for (float f : {0.0f, 0.5f, 1.0f, -3.0f, 7.0f})
        EXPECT_NO_THROW(dummy.set_progress(f));
}

TEST(ProgressCounter, ReportsCountOverTotal) {
    struct {
        int total;
        std::vector<float> expected;
    } const cases[] = {
        {1, {1.0f}},
        {4, {0.25f, 0.5f, 0.75f, 1.0f}},
        {3, {1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        recorder controller;
        zel::_task_progress_counter counter(controller, c.total);
        // The copy shares the original's count, so alternating steps still report 1/n, 2/n and so
        // on up to 1.
        zel::_task_progress_counter copy = counter;  // copies step the same count
        for (int i = 0; i < c.total; ++i)
            (i % 2 ? copy : counter).step();
        EXPECT_EQ(controller.reports, c.expected) << "total " << c.total;
        EXPECT_EQ(counter.count(), c.total);
        EXPECT_EQ(copy.count(), c.total);
    }
}

TEST(ProgressCounter, ReleasesItsLockWhenTheReportRaises) {
    cancelling_recorder controller(2);
    zel::_task_progress_counter counter(controller, 10);
    counter.step();
    // The second report raises after the count has already moved to 2.
    EXPECT_THROW(counter.step(), zel::_nvserror_cancelled);
    // A lock left held would block the next step for ever (and the test
    // runner's time limit would end the test): take it on another thread
    // holding its own copy of the counter.
    bool raised = false;
    // The thread steps its own copy of the counter, so it reaches the same shared count and lock;
    // a lock left held would block it here.
    std::thread([copy = counter, &raised]() mutable {
        try {
            copy.step();
        } catch (const zel::_nvserror_cancelled&) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
    // Each raising step still counted, so the count is 3 and the reports are 1, 2 and 3 out of 10.
    EXPECT_EQ(counter.count(), 3);
    EXPECT_EQ(controller.reports, (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST(ProgressCounter, ANullControllerReceivesNothing) {
    // With a null controller each step still counts, but no report is made.
    zel::_task_progress_counter counter(static_cast<zel::_task_controller*>(nullptr), 2);
    EXPECT_NO_THROW(counter.step());
    EXPECT_EQ(counter.count(), 1);
}

}  // namespace
