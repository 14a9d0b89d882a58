// SPDX-License-Identifier: GPL-3.0-or-later
// A figure of the benchmark, its table line, and the helpers every measure takes its figures
// with: the median of repeated runs and a figure that could not be taken.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace primola::bench {

inline constexpr int kRuns = 5;
// Hand-overs and starts take a millisecond or two and vary from run to run by a third: more
// runs for a median that holds.
inline constexpr int kTimedRuns = 15;
// Long enough for a program to finish what it writes after the visible change.
inline constexpr std::chrono::milliseconds kQuiet{100};

// A figure that could not be taken: the program did not behave; carries what the screen showed.
class NotMeasured : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Result {
    std::string figure;
    std::string goal;
    bool met;
};

struct Line {
    std::string measure;
    std::optional<Result> result;  // empty when not measured
};

double milliseconds_of(std::chrono::steady_clock::duration span);
double median(std::vector<double> values);
std::string fixed(double value, int decimals);

// The figures of `runs` runs of `measure`.
template <typename Measure>
auto repeated(Measure measure, int runs = kRuns) {
    std::vector<decltype(measure())> results;
    for (int run = 0; run < runs; ++run)
        results.push_back(measure());
    return results;
}

// A line whose figure could not be taken says so, and why on stderr.
Line measured(const std::string& measure, const std::function<Result()>& take);

// Columns padded to the widest cell, in glyphs, so the table reads in a terminal too.
void print_markdown_table(const std::vector<Line>& lines);

}  // namespace primola::bench
