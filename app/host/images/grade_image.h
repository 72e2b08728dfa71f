// Rendering a map into pixels in memory: an image graded with the map, and the material-editor
// sample. The program writes what these return to files; the Python module hands it to scripts.
#pragma once
#include <functional>
#include "app/host/colour/colour_spaces.h"
#include "app/host/images/image_out.h"
#include "platform/maps/bitmap_map.h"
#include "platform/render/texmap.h"

// Puts `source` into the map's source slot (the map takes it, replacing whatever the slot held) and
// renders one sample per pixel of the source's grid at time `t`, RGB or RGBA as the source has
// alpha. `progress`, when given, is told how many rows are done, from the calling thread. With
// `spaces` the map grades in a working space: the source is converted into it as the map reads it,
// each row of the result out of it, and the image names its output space.
OutputImage GradeImage(Texmap* map, BitmapMap* source, TimeValue t, int threads,
                       const std::function<void(int rowsDone)>& progress = {}, const GradeSpaces* spaces = nullptr);

// Puts `source` into the map's source slot (the map takes it), seen through the conversion into the
// working space when `spaces` has one.
void PutSource(Texmap* map, Texmap* source, const GradeSpaces* spaces);

// The map over a `width` by `height` grid at time `t`, RGBA, as it stands (its source slot untouched);
// `inMtlEditor` as for the material editor's sample.
// With `spaces`, each row is converted out of the working space and the image names its space.
OutputImage RenderMap(Texmap* map, int width, int height, TimeValue t, bool inMtlEditor, int threads = 4,
                      const GradeSpaces* spaces = nullptr);

// The material editor's sample of the map: UV 0..1 over a `size` by `size` square, RGBA.
OutputImage RenderPreview(Texmap* map, int size, TimeValue t, const GradeSpaces* spaces = nullptr);
