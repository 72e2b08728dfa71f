/*
 * Each render here sizes an image, lends its pixel buffer to a RenderJob and lets RenderImage fill
 * it, then has ExplainNonFinite turn the counted non-finite pixels into a likely cause. Grading
 * first puts the source into the map's slot 0, behind a colour conversion when the spaces hold
 * one; rendering a map as it stands leaves that slot alone. The job holds bare pointers to the
 * buffer, the counters and the row step, so all of them must live until RenderImage returns.
 */
#include "app/host/images/grade_image.h"

#include "app/host/colour/converted_map.h"
#include "platform/render/render.h"
#include "app/host/plugin_host.h"

OutputImage GradeImage(Texmap* map, BitmapMap* source, TimeValue t, int threads,
                       const std::function<void(int rowsDone)>& progress, const GradeSpaces* spaces) {
    OutputImage image;
    image.width = source->Width();
    image.height = source->Height();
    image.channels = source->HasAlpha() ? 4 : 3;
    // Not zeroed first: the render writes every value, and a render that fails throws, so the
    // unset values are never seen.
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * image.channels);
    PutSource(map, source, spaces);
    if (spaces && spaces->Active()) image.colourSpace = spaces->outputSpace;

    RenderJob job;
    job.map = map;
    job.width = image.width;
    job.height = image.height;
    job.channels = image.channels;
    job.pixels = image.pixels.data();
    job.time = t;
    job.threads = threads;
    job.progress = progress;
    // The step stays owned by `spaces`, which must therefore outlive the render.
    if (spaces) job.afterRow = spaces->fromWorking.get();
    NonFinitePixels nonFinite;
    job.nonFinite = &nonFinite;
    RenderImage(job);
    // This gets the unconverted source, because ExplainNonFinite applies `toWorking` itself; the
    // pixel would otherwise be converted twice.
    image.nonFinite = ExplainNonFinite(nonFinite, source, spaces);
    return image;
}

void PutSource(Texmap* map, Texmap* source, const GradeSpaces* spaces) {
    if (spaces && spaces->toWorking && source) {
        std::shared_ptr<const RowColourStep> step = spaces->toWorking;
        // The clamp goes around the conversion, so it acts on converted values: negatives that the
        // conversion itself produces are caught too.
        if (spaces->clampNegative) step = std::make_shared<NegativesClampedAfter>(step);
        SubMaps(map)->SetSubTexmap(0, new ConvertedMap(source, step));
    } else {
        SubMaps(map)->SetSubTexmap(0, source);
    }
}

OutputImage RenderMap(Texmap* map, int width, int height, TimeValue t, bool inMtlEditor, int threads,
                      const GradeSpaces* spaces) {
    OutputImage image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);  // every value rendered, as above
    RenderJob job;
    job.map = map;
    job.width = width;
    job.height = height;
    job.channels = 4;
    job.pixels = image.pixels.data();
    job.time = t;
    job.inMtlEditor = inMtlEditor;
    job.threads = threads;
    if (spaces && spaces->Active()) {
        job.afterRow = spaces->fromWorking.get();
        image.colourSpace = spaces->outputSpace;
    }
    NonFinitePixels nonFinite;
    job.nonFinite = &nonFinite;
    RenderImage(job);
    // There is no single source image to look into here, so the result carries the counts and the
    // first position but no cause.
    image.nonFinite = ExplainNonFinite(nonFinite, nullptr, spaces);
    return image;
}

OutputImage RenderPreview(Texmap* map, int size, TimeValue t, const GradeSpaces* spaces) {
    return RenderMap(map, size, size, t, true, 4, spaces);
}
