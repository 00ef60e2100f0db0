/*
 * Keeps the element tree and carries it through sizing, placement, painting and hit testing.
 * Parents share ownership of their children, while the link back up is a raw pointer cleared on
 * removal and destruction. Setters report through changed() to the host stored at the root, and
 * size() and position() ask that host for a fresh layout before reading. Layout runs downwards:
 * resolveSize() measures a child, then setLayoutBox() stores its box and places its own children.
 * Boxes are relative to the parent's content origin, so painting and position() add up the
 * offsets.
 */
#include "platform/toolkit/IElement.hpp"

#include <algorithm>

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

SBox SBox::intersect(const SBox& o) const {
    const double x0 = std::max(pos.x, o.pos.x), y0 = std::max(pos.y, o.pos.y);
    const double x1 = std::min(pos.x + size.x, o.pos.x + o.size.x), y1 = std::min(pos.y + size.y, o.pos.y + o.size.y);
    // Boxes that do not overlap give size 0 rather than a negative one: x spans 0..10 and 20..30
    // give x0 = 20, x1 = 10 and width 0.
    return {{x0, y0}, {std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)}};
}

SBox SBox::unite(const SBox& o) const {
    if (o.empty())
        return *this;
    if (empty())
        return o;
    const double x0 = std::min(pos.x, o.pos.x), y0 = std::min(pos.y, o.pos.y);
    const double x1 = std::max(pos.x + size.x, o.pos.x + o.size.x), y1 = std::max(pos.y + size.y, o.pos.y + o.size.y);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

IElement::~IElement() {
    // Children may be shared and outlive this element, so their raw parent pointers must not be
    // left dangling.
    for (auto& c : m_children)
        c->m_parent = nullptr;
}

void IElement::addChild(CSharedPointer<IElement> child) {
    if (!child)
        return;
    // An element cannot hold its own ancestor.
    for (const IElement* e = this; e; e = e->m_parent) {
        if (e == child.get())
            return;
    }
    if (child->m_parent == this) {
        // Already ours: move it to the end, as adding again means "append".
        std::erase(m_children, child);
    } else if (child->m_parent) {
        // The by-value parameter keeps the child alive while the old parent drops its reference.
        child->m_parent->removeChild(child);
    }
    child->m_parent = this;
    m_children.push_back(std::move(child));
    changed(true);
}

void IElement::removeChild(const CSharedPointer<IElement>& child) {
    if (!child || child->m_parent != this)
        return;
    // Must come before the unlinking, while the child's parent chain still leads to this tree.
    if (auto* h = host())
        h->elementDetached(child.get());
    child->m_parent = nullptr;
    std::erase(m_children, child);
    changed(true);
}

void IElement::clearChildren() {
    // The pointer is copied because removeChild() takes a reference and erases from m_children;
    // passing the vector's own slot would let it change during the call.
    while (!m_children.empty())
        removeChild(CSharedPointer<IElement>(m_children.back()));
}

void IElement::setMargin(float margin) {
    if (margin == m_margin)
        return;
    m_margin = margin;
    changed(true);
}

void IElement::setPositionMode(ePositionMode mode) {
    m_positionMode = mode;
    changed(true);
}

void IElement::setPositionFlag(ePositionFlag flag, bool on) {
    const uint32_t before = m_positionFlags;
    if (on)
        m_positionFlags |= flag;
    else
        m_positionFlags &= ~static_cast<uint32_t>(flag);
    if (before != m_positionFlags)
        changed(true);
}

void IElement::setAbsolutePosition(const Vector2D& pos) {
    m_absolutePos = pos;
    changed(true);
}

void IElement::setGrow(bool grow) {
    if (grow == m_grow)
        return;
    m_grow = grow;
    changed(true);
}

void IElement::setRequestedSize(const CDynamicSize& size) {
    if (size == m_requestedSize)
        return;
    m_requestedSize = size;
    changed(true);
}

Vector2D IElement::size() const {
    if (auto* h = host())
        h->ensureLayout();
    return m_layoutBox.size;
}

Vector2D IElement::position() const {
    if (auto* h = host())
        h->ensureLayout();
    Vector2D pos = m_layoutBox.pos;
    // A child at x = 5 in a root at 0 with margin 4 and no child offset ends at 5 + 0 + 4 = 9.
    for (const IElement* p = m_parent; p; p = p->m_parent) {
        const float m = p->m_margin;
        pos = pos + p->m_layoutBox.pos + Vector2D{m, m} + p->childOffset();
    }
    return pos;
}

Vector2D IElement::naturalContentSize(const Vector2D& available) const {
    // A plain container is as large as its largest child.
    Vector2D out;
    for (const auto& c : m_children) {
        const Vector2D s = c->resolveSize(available);
        out.x = std::max(out.x, s.x);
        out.y = std::max(out.y, s.y);
    }
    return out;
}

Vector2D IElement::resolveSize(const Vector2D& parentContent) const {
    const auto& v = m_requestedSize.value();
    Vector2D out;
    Vector2D natural;
    const bool needNatural =
        m_requestedSize.typeX() == CDynamicSize::SIZING_AUTO || m_requestedSize.typeY() == CDynamicSize::SIZING_AUTO;
    if (needNatural) {
        Vector2D avail = parentContent;
        if (m_requestedSize.typeX() == CDynamicSize::SIZING_ABSOLUTE)
            avail.x = v.x;
        else if (m_requestedSize.typeX() == CDynamicSize::SIZING_RELATIVE)
            avail.x = v.x * parentContent.x;
        if (m_requestedSize.typeY() == CDynamicSize::SIZING_ABSOLUTE)
            avail.y = v.y;
        else if (m_requestedSize.typeY() == CDynamicSize::SIZING_RELATIVE)
            avail.y = v.y * parentContent.y;
        // An automatic size includes the element's own margin. With margin 5 in a 100 wide parent
        // the content is offered 90, and content 30 wide makes the element 40.
        avail = avail - Vector2D{2.0 * m_margin, 2.0 * m_margin};
        natural = naturalContentSize({std::max(0.0, avail.x), std::max(0.0, avail.y)}) +
                  Vector2D{2.0 * m_margin, 2.0 * m_margin};
    }
    auto one = [&](CDynamicSize::eSizingType t, double value, double parent, double nat) {
        switch (t) {
            case CDynamicSize::SIZING_ABSOLUTE: return value;
            case CDynamicSize::SIZING_RELATIVE: return value * parent;
            default: return nat;
        }
    };
    out.x = std::max(0.0, one(m_requestedSize.typeX(), v.x, parentContent.x, natural.x));
    out.y = std::max(0.0, one(m_requestedSize.typeY(), v.y, parentContent.y, natural.y));
    return out;
}

void IElement::setLayoutBox(const SBox& box) {
    // The box must be stored first, as layoutChildren() reads it through contentBox().
    m_layoutBox = fitLayoutBox(box);
    layoutChildren();
}

SBox IElement::contentBox() const {
    return {{m_margin, m_margin},
            {std::max(0.0, m_layoutBox.size.x - 2.0 * m_margin), std::max(0.0, m_layoutBox.size.y - 2.0 * m_margin)}};
}

void IElement::layoutChildren() {
    const Vector2D content = contentBox().size;
    for (auto& c : m_children) {
        const Vector2D s = c->resolveSize(content);
        Vector2D pos;
        if (c->positionMode() == POSITION_MODE_ABSOLUTE)
            pos = c->m_absolutePos;
        // Flags override the absolute position on their own axis, and centring wins over right or
        // bottom. In 100 units of content a 40 wide child centres at 30, a 120 wide one at -10.
        if (c->positionFlag(POSITION_FLAG_HCENTER))
            pos.x = (content.x - s.x) / 2.0;
        else if (c->positionFlag(POSITION_FLAG_RIGHT))
            pos.x = content.x - s.x;
        if (c->positionFlag(POSITION_FLAG_VCENTER))
            pos.y = (content.y - s.y) / 2.0;
        else if (c->positionFlag(POSITION_FLAG_BOTTOM))
            pos.y = content.y - s.y;
        c->setLayoutBox({pos, s});
    }
}

void IElement::paint(SPaintContext&) {}

void IElement::paintTree(SPaintContext& ctx, const Vector2D& origin) {
    const SBox mine{origin + m_layoutBox.pos, m_layoutBox.size};
    if (!mine.intersect(ctx.clip).empty()) {
        cairo_save(ctx.cr);
        cairo_translate(ctx.cr, mine.pos.x, mine.pos.y);
        paint(ctx);
        cairo_restore(ctx.cr);
    }

    if (m_children.empty())
        return;
    const SBox savedClip = ctx.clip;
    const float m = m_margin;
    const Vector2D childOrigin = mine.pos + Vector2D{m, m} + childOffset();
    if (clipsChildren()) {
        // The clip narrows to the whole box, margin included, and is applied twice: in ctx.clip
        // for skipping elements and in cairo for the pixels.
        ctx.clip = ctx.clip.intersect(mine);
        if (ctx.clip.empty()) {
            ctx.clip = savedClip;
            return;
        }
        cairo_save(ctx.cr);
        cairo_rectangle(ctx.cr, ctx.clip.pos.x, ctx.clip.pos.y, ctx.clip.size.x, ctx.clip.size.y);
        cairo_clip(ctx.cr);
    }
    for (auto& c : m_children) {
        const SBox childBox{childOrigin + c->m_layoutBox.pos, c->m_layoutBox.size};
        // A child whose box misses the clip is skipped together with everything below it.
        if (childBox.intersect(ctx.clip).empty())
            continue;
        c->paintTree(ctx, childOrigin);
    }
    if (clipsChildren())
        cairo_restore(ctx.cr);
    // The context is shared with the siblings painted next, so the narrowed clip must not leak
    // out.
    ctx.clip = savedClip;
}

IElement* IElement::elementAt(const Vector2D& pos) {
    // position() brings the layout up to date, so it must run before m_layoutBox is read.
    const Vector2D mine = position();
    if (!SBox{mine, m_layoutBox.size}.contains(pos))
        return nullptr;
    // Later children are painted on top, so they are tried first.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if (auto* hit = (*it)->elementAt(pos))
            return hit;
    }
    return this;
}

IElementHost* IElement::host() const {
    const IElement* e = this;
    while (e->m_parent)
        e = e->m_parent;
    return e->m_host;
}

// Does nothing in a tree without a host. addChild() calls this with relayout set, so changes made
// before attaching to a shown tree are picked up then.
void IElement::changed(bool relayout) const {
    auto* h = host();
    if (!h)
        return;
    if (relayout) {
        h->elementChanged(true);
        return;
    }
    // Only this element's box needs drawing again (position() lays out first when needed).
    h->elementDamaged(box());
}

} // namespace Vazarovizid
