// Class identity: a class id of two words and the super class id of its family.
#pragma once
#include "platform/core/win32.h"

using SClass_ID = ULONG;

class Class_ID {
public:
    constexpr Class_ID() : a_(0xFFFFFFFFu), b_(0xFFFFFFFFu) {}
    constexpr Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
    constexpr ULONG PartA() const { return a_; }
    constexpr ULONG PartB() const { return b_; }
    constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
    constexpr bool operator<(const Class_ID& o) const { return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_); }

private:
    ULONG a_, b_;
};

constexpr SClass_ID REF_TARGET_CLASS_ID = 0x0A00;
constexpr SClass_ID PARAMETER_BLOCK_CLASS_ID = 0x0B00;  // the legacy kind of block
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x0B02;
constexpr SClass_ID TEXMAP_CLASS_ID = 0x0C10;
constexpr SClass_ID NOTIFY_ALL = 0xFFFFFFF0;
