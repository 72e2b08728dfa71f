#include "grade_image.h"

#include "platform/render/render.h"
#include "plugin_host.h"

OutputImage GradeImage(Texmap* map, BitmapMap* source, TimeValue t, int threads,
                       const std::function<void(int rowsDone)>& progress) {
    OutputImage image;
    image.width = source->Width();
    image.height = source->Height();
    image.channels = source->HasAlpha() ? 4 : 3;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * image.channels, 0.0f);
    SubMaps(map)->SetSubTexmap(0, source);

    RenderJob job;
    job.map = map;
    job.width = image.width;
    job.height = image.height;
    job.channels = image.channels;
    job.pixels = image.pixels.data();
    job.time = t;
    job.threads = threads;
    job.progress = progress;
    RenderImage(job);
    return image;
}

OutputImage RenderMap(Texmap* map, int width, int height, TimeValue t, bool inMtlEditor, int threads) {
    OutputImage image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0.0f);
    RenderJob job;
    job.map = map;
    job.width = width;
    job.height = height;
    job.channels = 4;
    job.pixels = image.pixels.data();
    job.time = t;
    job.inMtlEditor = inMtlEditor;
    job.threads = threads;
    RenderImage(job);
    return image;
}

OutputImage RenderPreview(Texmap* map, int size, TimeValue t) { return RenderMap(map, size, size, t, true); }
