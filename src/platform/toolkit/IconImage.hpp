#pragma once

#include <cairo.h>
#include <string>

// Loading an icon file and drawing it: PNG through cairo, SVG and SVGZ through the SVG library.
namespace Vazarovizid::IconImage {

enum class eFormat { NONE, PNG, SVG };

// Reads a whole small file without blocking on odd files (FIFOs, devices): only regular
// files up to the size limit.
bool readIconFile(const std::string& path, std::string& out);
// What `bytes` hold, judged by their first bytes; NONE for anything not drawn.
eFormat sniff(const std::string& bytes);
// `bytes` drawn into a new pixels × pixels surface, aspect kept and centred; null on failure.
cairo_surface_t* rasterize(const std::string& bytes, eFormat format, int pixels);

} // namespace Vazarovizid::IconImage
