// Small texmaps for tests: a fixed colour that counts how often it is asked.
#pragma once
#include <vector>
#include "platform/render/texmap.h"

// A constant colour; EvalMono is the intensity of the colour. Every evaluation, colour or mono, is
// counted and, when a log is attached, recorded under `tag`; Update counts too and narrows by
// `validity`.
class CountingMap : public Texmap {
public:
    explicit CountingMap(AColor c = AColor(0.5f, 0.5f, 0.5f, 1.0f), Interval valid = FOREVER) : color(c), validity(valid) {}
    CountingMap(AColor c, int tag_, std::vector<int>* log_ = nullptr) : color(c), tag(tag_), log(log_) {}

    AColor color;
    Interval validity = FOREVER;
    Point3 perturb{0.25f, -0.5f, 2.0f};
    int tag = -1;
    std::vector<int>* log = nullptr;
    int evals = 0, updates = 0;

    Class_ID ClassID() override { return Class_ID(0x7E57C010, 0x00000001); }
    void GetClassName(MSTR& s) override { s = "Counting"; }
    AColor EvalColor(ShadeContext&) override {
        Record();
        return color;
    }
    float EvalMono(ShadeContext&) override {
        Record();
        return Intens(color);
    }
    Point3 EvalNormalPerturb(ShadeContext&) override { return perturb; }
    void Update(TimeValue, Interval& valid) override {
        ++updates;
        valid &= validity;
    }
    ReferenceTarget* Clone(RemapDir&) override { return new CountingMap(color, validity); }
    // Sends a change message to whoever references this map.
    void Change() { NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }

private:
    void Record() {
        ++evals;
        if (log) log->push_back(tag);
    }
};
