#include "app/host/sample_eval.h"

#include "app/host/plugin_host.h"

SourceColourEval::SourceColourEval(Texmap* map, TimeValue t) : map_(map), feed_(new ConstantMap()), t_(t) {
    SubMaps(map)->SetSubTexmap(0, feed_);
    Interval valid = FOREVER;
    map->Update(t, valid);
}

AColor SourceColourEval::operator()(const AColor& source) {
    // The constant is read at every sample, so changing it needs no new Update.
    feed_->SetColor(source);
    ShadeContext sc;
    sc.SetTime(t_);
    return map_->EvalColor(sc);
}

AColor EvalSwatch(Texmap* map, TimeValue t) {
    Interval valid = FOREVER;
    map->Update(t, valid);
    ShadeContext sc;
    sc.SetTime(t);
    return map->EvalColor(sc);
}
