// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/figures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>

#include "harness/suite_pages.h"

namespace primola::bench {

// The conversion goes to a floating-point count, so fractions survive: 1,500 microseconds give
// 1.5, not 1.
double milliseconds_of(std::chrono::steady_clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// Sorts its own copy, so the caller's order is kept. {3, 1, 2} gives 2; {4, 1, 3, 2} gives the
// mean of the middle two, 2.5. The list must hold at least one value, and no NaN, which has no
// place in the sort order; idle_line turns a NaN into a failure before it calls this.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Rounds to the decimals asked for: 1.256 with 2 gives "1.26". Anything beyond 31 characters would
// be cut off.
std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Calls `take` at once, before returning, so lambdas that capture the caller's locals by reference
// are fine here. Exceptions other than NotMeasured pass through to main.
Line measured(const std::string& measure, const std::function<Result()>& take) {
    try {
        return {measure, take()};
    } catch (const NotMeasured& failure) {
        std::cerr << measure << ": " << failure.what() << "\n";
        return {measure, std::nullopt};
    }
}

void print_markdown_table(const std::vector<Line>& lines) {
    // The heading is the first row, so its words count towards the column widths too.
    std::vector<std::array<std::string, 3>> rows{{"measure", "median", "goal"}};
    for (const Line& line : lines) {
        if (!line.result) {
            rows.push_back({line.measure, "NOT MEASURED", "-"});
            continue;
        }
        rows.push_back({line.measure, line.result->figure,
                        line.result->goal + (line.result->met ? "" : " (MISSED)")});
    }
    // Widths are counted in glyphs because one glyph can take several bytes in UTF-8; a byte count
    // would pad such cells too little.
    const auto glyphs = [](const std::string& utf8) {
        return static_cast<std::size_t>(harness::glyph_count(utf8));
    };
    std::array<std::size_t, 3> widths{};
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], glyphs(row[column]));
    }
    // The subtraction cannot go below zero: each width is the maximum over these same cells, or
    // the length of the dashes built from it.
    auto print_row = [&](const std::array<std::string, 3>& row) {
        std::string text = "|";
        for (std::size_t column = 0; column < row.size(); ++column)
            text +=
                " " + row[column] + std::string(widths[column] - glyphs(row[column]), ' ') + " |";
        std::printf("%s\n", text.c_str());
    };
    print_row(rows.front());
    // The row of dashes is what makes Markdown read the row above it as the heading.
    print_row(
        {std::string(widths[0], '-'), std::string(widths[1], '-'), std::string(widths[2], '-')});
    for (std::size_t row = 1; row < rows.size(); ++row)
        print_row(rows[row]);
}

}  // namespace primola::bench
