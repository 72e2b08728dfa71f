// Small texmaps for tests: a fixed colour that counts how often it is asked.
#pragma once
#include "platform/texmap.h"

class CountingMap : public Texmap {
public:
    explicit CountingMap(AColor c = AColor(0.5f, 0.5f, 0.5f, 1.0f), Interval valid = FOREVER) : color(c), validity(valid) {}
    AColor color;
    Interval validity;
    Point3 perturb{0.0f, 0.0f, 0.0f};
    int evals = 0, monos = 0, updates = 0;

    AColor EvalColor(ShadeContext&) override { ++evals; return color; }
    float EvalMono(ShadeContext&) override { ++monos; return Intens(color); }
    Point3 EvalNormalPerturb(ShadeContext&) override { return perturb; }
    void Update(TimeValue, Interval& valid) override { ++updates; valid &= validity; }
    ReferenceTarget* Clone(RemapDir&) override { return new CountingMap(color, validity); }
    void GetClassName(MSTR& s) override { s = "Counting"; }
    // Sends a change message to whoever references this map.
    void Change() { NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }
};
