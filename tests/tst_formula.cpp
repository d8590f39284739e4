// SPDX-License-Identifier: GPL-3.0-or-later
// tst_formula tests the checked formula, calc::EvaluateSteps() and calc::EvaluateS(). It
// checks values and the step at which each overflow happens. It also holds every (x, y) pair
// against a model in wide arithmetic.
#include "calc/Formula.h"
#include "runtime/RuntimeError.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using calc::Step;

// Two tests exercise the formula. evaluates() runs hand-picked rows, whose expected step and value
// are written out in evaluates_data(), through both EvaluateSteps() and EvaluateS(). everyPair()
// calls only EvaluateSteps() and takes its expected results from Model(), so a mistake in Model()
// would not carry over to the rows. The declaration below lets Step be used as a column of the
// test table.
Q_DECLARE_METATYPE(calc::Step)

namespace {

// Model() is the formula as written on paper, in 64-bit arithmetic, checking each step's exact
// value.
calc::Evaluation Model(std::int64_t x, std::int64_t y) {
    const auto fits = [](std::int64_t v) { return v >= -32768 && v <= 32767; };
    // The checks follow the order of evaluation, and the first value out of range names the step.
    // With x = 16384 and y = -16384 the doubling gives 32768 and is reported, although the sum
    // would come back to 16384.
    const std::int64_t d = 2 * x;
    if (!fits(d)) {
        return {0, Step::Double};
    }
    const std::int64_t e = d + y;
    if (!fits(e)) {
        return {0, Step::Add};
    }
    const std::int64_t f = x - y;
    if (!fits(f)) {
        return {0, Step::Subtract};
    }
    // Both factors have passed fits(), so the product is at most 2^30 in size and cannot overflow
    // 64 bits.
    const std::int64_t s = e * f;
    if (!fits(s)) {
        return {0, Step::Multiply};
    }
    return {static_cast<std::int16_t>(s), Step::None};
}

} // namespace

class FormulaTest : public QObject {
    Q_OBJECT
private slots:
    void evaluates_data();
    void evaluates();
    void everyPair();
};

// In rows that expect a failure, s is a filler that evaluates() does not compare.
void FormulaTest::evaluates_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<Step>("failed");
    QTest::addColumn<int>("s");
    QTest::newRow("3, 1") << 3 << 1 << Step::None << 14;
    QTest::newRow("0, 0") << 0 << 0 << Step::None << 0;
    QTest::newRow("100, 50") << 100 << 50 << Step::None << 12500;
    QTest::newRow("negative result") << 1 << 3 << Step::None << -10;
    QTest::newRow("x = y = 10000") << 10000 << 10000 << Step::None << 0;
    QTest::newRow("12, -4") << 12 << -4 << Step::None << 320;
    // (2*128+1)*(128-1) = 257*127 = 32639, which still fits.
    QTest::newRow("product at the top") << 128 << 1 << Step::None << 32639;
    QTest::newRow("200, 100 fails at product") << 200 << 100 << Step::Multiply << 0;
    QTest::newRow("16384, -16384 fails at doubling") << 16384 << -16384 << Step::Double << 0;
    QTest::newRow("1, -32768 fails at difference") << 1 << -32768 << Step::Subtract << 0;
    QTest::newRow("x = y = 11000 fails at sum") << 11000 << 11000 << Step::Add << 0;
    QTest::newRow("-16384, 0 fails at product") << -16384 << 0 << Step::Multiply << 0;
    // The sum is -21846-10922 = -32768, the lowest value that fits. The difference is -1, so the
    // product is 32768, one too many.
    QTest::newRow("sum exactly at the bottom") << -10923 << -10922 << Step::Multiply << 0;
    // The difference would be 32767 and fit, but the sum, -2-32768 = -32770, fails before it.
    QTest::newRow("difference exactly at the top") << -1 << -32768 << Step::Add << 0;
    QTest::newRow("difference at the top") << 0 << -32767 << Step::Multiply << 0;
}

void FormulaTest::evaluates() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(Step, failed);
    QFETCH(int, s);
    const auto x16 = static_cast<std::int16_t>(x);
    const auto y16 = static_cast<std::int16_t>(y);
    const calc::Evaluation steps = calc::EvaluateSteps(x16, y16);
    QCOMPARE(steps.failed, failed);
    if (failed == Step::None) {
        QCOMPARE(int{steps.value}, s);
        QCOMPARE(int{calc::EvaluateS(x16, y16)}, s);
    } else {
        QVERIFY_THROWS_EXCEPTION(runtime::OverflowError, calc::EvaluateS(x16, y16));
    }
}

void FormulaTest::everyPair() {
    // everyPair() checks all 65536 x 65536 pairs, split by x over the machine's cores.
    const auto started = std::chrono::steady_clock::now();
    // hardware_concurrency() may return 0 when the count is unknown, and one worker must still
    // run.
    const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
    std::atomic<int> nextX{-32768};
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint64_t> overflows{0};
    std::atomic<std::int64_t> firstMismatch{-1};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            // Each fetch-and-increment hands one x to one thread, so no x is checked twice or
            // skipped. The counters are int because a 16-bit one could never pass 32767 to end the
            // loop.
            for (int x = nextX++; x <= 32767; x = nextX++) {
                std::uint64_t bad = 0;
                std::uint64_t failed = 0;
                for (int y = -32768; y <= 32767; ++y) {
                    const calc::Evaluation got = calc::EvaluateSteps(static_cast<std::int16_t>(x),
                                                                     static_cast<std::int16_t>(y));
                    const calc::Evaluation want = Model(x, y);
                    // The value is compared only where the model expects no overflow.
                    const bool same = got.failed == want.failed &&
                                      (want.failed != Step::None || got.value == want.value);
                    bad += same ? 0 : 1;
                    failed += want.failed != Step::None ? 1 : 0;
                    if (!same) {
                        std::int64_t none = -1;
                        // The exchange stores a pair only while firstMismatch holds -1. It keeps
                        // the first one found in time, not the smallest. A failed exchange
                        // overwrites none, so none is set afresh for each attempt.
                        firstMismatch.compare_exchange_strong(none, std::int64_t{x} * 65536 + y);
                    }
                }
                // Totals are added once per x, which keeps the threads from contending over the
                // shared counters for every pair.
                mismatches += bad;
                overflows += failed;
            }
        });
    }
    // The threads use this function's locals by reference, so they must all finish before the
    // totals are read and the locals go away.
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    qInfo("checked 4294967296 pairs on %u threads in %.2f s; %llu overflow", workers, seconds,
          static_cast<unsigned long long>(overflows.load()));
    QVERIFY2(mismatches == 0, qPrintable(QStringLiteral("%1 mismatches, first at x*65536+y = %2")
                                             .arg(mismatches.load())
                                             .arg(firstMismatch.load())));
}

QTEST_APPLESS_MAIN(FormulaTest)
#include "tst_formula.moc"
