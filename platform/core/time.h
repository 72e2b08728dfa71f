// Time in ticks and validity intervals.
#pragma once
#include <algorithm>
#include <climits>
#include "platform/core/api.h"

using TimeValue = int;

constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;
// With these two values a second holds 30 frames: 4800 / 160.
constexpr int TICKS_PER_SECOND = 4800;
constexpr int TICKS_PER_FRAME = 160;

// A closed span of time. (TIME_NegInfinity, TIME_NegInfinity) is the empty interval: it contains no
// time at all, not even TIME_NegInfinity.
class Interval {
public:
    constexpr Interval() : start_(TIME_NegInfinity), end_(TIME_NegInfinity) {}
    constexpr Interval(TimeValue s, TimeValue e) : start_(s), end_(e) {}

    constexpr TimeValue Start() const { return start_; }
    constexpr TimeValue End() const { return end_; }
    // Both ends have to match, so a reversed span such as (10, 5) is not Empty, though InInterval
    // finds no time in it.
    constexpr bool Empty() const { return start_ == TIME_NegInfinity && end_ == TIME_NegInfinity; }
    constexpr void SetEmpty() { start_ = end_ = TIME_NegInfinity; }
    constexpr void SetInfinite() { start_ = TIME_NegInfinity; end_ = TIME_PosInfinity; }
    constexpr void SetInstant(TimeValue t) { start_ = end_ = t; }
    // The Empty test comes first because the comparisons alone would accept TIME_NegInfinity as a
    // member of the empty interval.
    constexpr int InInterval(TimeValue t) const { return !Empty() && t >= start_ && t <= end_; }

    // The overlap runs from the later start to the earlier end: (0, 100) & (50, 200) gives (50,
    // 100). Disjoint spans such as (0, 10) and (20, 30) would give the reversed (20, 10), so they
    // become the empty interval.
    constexpr Interval operator&(const Interval& o) const {
        if (Empty() || o.Empty()) return Interval();
        TimeValue s = std::max(start_, o.start_);
        TimeValue e = std::min(end_, o.end_);
        if (s > e) return Interval();
        return Interval(s, e);
    }
    constexpr Interval& operator&=(const Interval& o) { return *this = *this & o; }
    constexpr bool operator==(const Interval& o) const { return start_ == o.start_ && end_ == o.end_; }

private:
    TimeValue start_, end_;
};

constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
constexpr Interval NEVER(TIME_NegInfinity, TIME_NegInfinity);
