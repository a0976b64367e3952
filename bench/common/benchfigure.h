#pragma once
// One line per figure a benchmark measures, besides its own report, for scripts/bench
// to gather into one table:
//   FIGURE<TAB>what<TAB>value<TAB>goal<TAB>met|NOT met|-
// A figure without a goal prints "-" for both goal and verdict.

#include <cstdio>

namespace benchfigure
{

inline void print(const char* what, const char* value, const char* goal, int met)
{
    std::printf("FIGURE\t%s\t%s\t%s\t%s\n", what, value, goal ? goal : "-",
                met < 0 ? "-"
                : met   ? "met"
                        : "NOT met");
    std::fflush(stdout);
}

// value printed with format (e.g. "%.3f" or "%.2f ms"); met < 0: no goal.
inline void figure(const char* what, const char* format, double value, const char* goal = nullptr,
                   int met = -1)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    print(what, text, goal, met);
}

// A ratio against an upper bound.
inline void atMost(const char* what, const char* format, double value, double bound)
{
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %g", bound);
    figure(what, format, value, goal, value <= bound ? 1 : 0);
}

// A value that must stay under a bound.
inline void below(const char* what, const char* format, double value, double bound,
                  const char* unit = "")
{
    char goal[32];
    std::snprintf(goal, sizeof goal, "< %g%s", bound, unit);
    figure(what, format, value, goal, value < bound ? 1 : 0);
}

} // namespace benchfigure
