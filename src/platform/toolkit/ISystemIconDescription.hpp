#pragma once

#include <cairo.h>
#include <string>

#include "platform/util/Memory.hpp"

namespace Vazarovizid {

// The result of an icon lookup by name. found() is false for names no theme has, for files
// that are not regular, too large, or in a format the toolkit cannot draw.
class ISystemIconDescription {
public:
    virtual ~ISystemIconDescription() = default;
    virtual bool found() const = 0;
    virtual const std::string& name() const = 0;
    virtual const std::string& path() const = 0;
    // The icon drawn at `pixelSize` × `pixelSize` (ARGB32), or null when it cannot be drawn.
    // The surface is cached and owned by the toolkit; do not destroy it.
    virtual cairo_surface_t* surface(int pixelSize) = 0;
};

// Maps icon names (theme names or absolute paths) to descriptions; results are cached.
class ISystemIconProvider {
public:
    virtual ~ISystemIconProvider() = default;
    // `sizeHint` is the logical size the icon will mostly be drawn at; it picks the theme size.
    virtual Zudorozid::Memory::CSharedPointer<ISystemIconDescription> lookupIcon(const std::string& name,
                                                                                 int sizeHint = 24) = 0;
};

} // namespace Vazarovizid
