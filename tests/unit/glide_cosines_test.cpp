// The kept cosines of the glide (plugin/GlideCosines.*): the angles are the ones a glide
// passes through, each cosine is the C library's to the bit, a table is shared by every
// caller with the same syncStep (threads included), and where no slot is left the glide
// is told to ask the C library itself. The file includes its own copy of the slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
// mingw's default threads model has no std::thread: there the threads are left out.
#if !defined(_WIN32)
#    include <thread>
#    define ZELVOR_TEST_THREADS 1
#endif

#include "GlideCosines.cpp"

namespace {

using zelvor::GlideCosines;
using zelvor::glideCosine;
using zelvor::glideCosinesFor;

uint64_t bitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The angles of a glide as the unit steps them, below pi.
std::vector<double> glideAngles(double syncStep) {
    std::vector<double> angles;
    for (double a = syncStep * 0.5; !(a > pi); a = a + syncStep)
        angles.push_back(a);
    return angles;
}

TEST(GlideCosines, TheGlidesAnglesAndTheLibrarysCosines) {
    for (double minSweep : { 4.0, 5.0, 10.0, 37.5, 100.0 }) {
        const double syncStep = 1.0 / std::log(minSweep);
        const GlideCosines* table = glideCosinesFor(syncStep);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table, glideCosinesFor(syncStep)) << "one table per syncStep";
        const std::vector<double> angles = glideAngles(syncStep);
        ASSERT_EQ(table->count, static_cast<int>(angles.size())) << minSweep;
        for (size_t k = 0; k < angles.size(); ++k) {
            EXPECT_EQ(bitsOf(table->angle[k]), bitsOf(angles[k])) << minSweep << " angle " << k;
            int next = 0; // looked for first where it is not
            EXPECT_EQ(bitsOf(glideCosine(table, angles[k], next)), bitsOf(std::cos(angles[k]))) << minSweep << " " << k;
            EXPECT_EQ(next, static_cast<int>(k) + 1);
        }
        // Angles that are not the table's own (a glide never has them, but the values
        // must be the C library's all the same).
        // In a glide's order, as the glide asks.
        int next = 0;
        for (size_t k = 0; k < angles.size(); ++k)
            EXPECT_EQ(bitsOf(glideCosine(table, angles[k], next)), bitsOf(std::cos(angles[k]))) << minSweep << " " << k;
        // Angles that are not the table's own (a glide never has them, but the values
        // must be the C library's all the same), with `next` anywhere.
        for (int from : { 0, 1, table->count - 1, table->count, 99 })
            for (double other : { std::nextafter(angles[1], 0.0), pi, 0.0, -angles[0], 100.0, double(NAN), double(INFINITY) }) {
                next = from;
                EXPECT_EQ(bitsOf(glideCosine(table, other, next)), bitsOf(std::cos(other))) << minSweep << " " << other;
            }
    }
    int none = 0;
    EXPECT_EQ(bitsOf(glideCosine(nullptr, 0.3, none)), bitsOf(std::cos(0.3)));
    EXPECT_EQ(glideCosinesFor(NAN), nullptr);
    EXPECT_EQ(glideCosinesFor(0.0), nullptr);
}

// Whether the table holds, to the bit, the glide's angles for syncStep and the C
// library's cosines of them.
::testing::AssertionResult holdsTheGlide(const GlideCosines* table, double syncStep) {
    if (!table)
        return ::testing::AssertionFailure() << "no table";
    const std::vector<double> angles = glideAngles(syncStep);
    if (bitsOf(table->step) != bitsOf(syncStep) || table->count != static_cast<int>(angles.size()))
        return ::testing::AssertionFailure() << "step " << table->step << ", " << table->count << " angles";
    for (size_t k = 0; k < angles.size(); ++k)
        if (bitsOf(table->angle[k]) != bitsOf(angles[k]) || bitsOf(table->cosine[k]) != bitsOf(std::cos(angles[k])))
            return ::testing::AssertionFailure() << "angle " << k << ": " << table->angle[k] << ", " << table->cosine[k];
    return ::testing::AssertionSuccess();
}

// Threads that ask at once for steps already kept: every thread gets the very table the
// first caller got, whole (its angles and cosines as the first caller saw them).
TEST(GlideCosines, EveryThreadGetsTheSameTable) {
    const double steps[2] = { 1.0 / std::log(11.0), 1.0 / std::log(12.5) };
    const GlideCosines* first[2];
    for (int s = 0; s < 2; ++s) {
        first[s] = glideCosinesFor(steps[s]);
        ASSERT_TRUE(holdsTheGlide(first[s], steps[s]));
    }
    constexpr int kThreads = 8, kAsks = 200;
    std::vector<const GlideCosines*> got(kThreads * kAsks);
    auto ask = [&](int t) {
        for (int j = 0; j < kAsks; ++j)
            got[t * kAsks + j] = glideCosinesFor(steps[(t + j) % 2]);
    };
#ifdef ZELVOR_TEST_THREADS
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(ask, t);
    for (std::thread& t : threads)
        t.join();
#else
    for (int t = 0; t < kThreads; ++t)
        ask(t);
#endif
    for (int t = 0; t < kThreads; ++t)
        for (int j = 0; j < kAsks; ++j)
            ASSERT_EQ(got[t * kAsks + j], first[(t + j) % 2]) << "thread " << t << ", ask " << j;
    for (int s = 0; s < 2; ++s)
        EXPECT_TRUE(holdsTheGlide(first[s], steps[s])) << "unchanged by the threads";
}

TEST(GlideCosines, SharedBetweenThreadsAndBoundedInNumber) {
    // Eight threads ask for the same few steps at once: each gets a table with that step,
    // the same one for the same step once published.
    const double steps[3] = { 1.0 / std::log(6.0), 1.0 / std::log(7.0), 1.0 / std::log(8.0) };
    std::vector<const GlideCosines*> got(8 * 3);
    auto ask = [&](int t) {
        for (int s = 0; s < 3; ++s)
            got[t * 3 + s] = glideCosinesFor(steps[(s + t) % 3]);
    };
#ifdef ZELVOR_TEST_THREADS
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(ask, t);
    for (std::thread& t : threads)
        t.join();
#else
    for (int t = 0; t < 8; ++t)
        ask(t);
#endif
    for (int t = 0; t < 8; ++t)
        for (int s = 0; s < 3; ++s) {
            const GlideCosines* table = got[t * 3 + s];
            if (table) // null only where every slot was taken or being filled
                EXPECT_TRUE(holdsTheGlide(table, steps[(s + t) % 3])) << "thread " << t;
        }
    // More different steps than slots: the later ones get none, and the glide asks the
    // C library.
    int none = 0;
    for (int k = 0; k < 40; ++k) {
        const double step = 0.25 + k * 0.01;
        const GlideCosines* table = glideCosinesFor(step);
        if (!table)
            ++none;
        else
            EXPECT_EQ(bitsOf(table->step), bitsOf(step));
        int next = 0;
        EXPECT_EQ(bitsOf(glideCosine(table, step * 0.5, next)), bitsOf(std::cos(step * 0.5)));
    }
    EXPECT_GT(none, 0);
}

} // namespace
