#pragma once

#include <cairo.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolkit/CDynamicSize.hpp"
#include "platform/toolkit/SKeyboardKeyEvent.hpp"
#include "platform/util/Memory.hpp"
#include "platform/util/Vector2D.hpp"

namespace Vazarovizid {

class IElement;

struct SBox {
    Zudorozid::Math::Vector2D pos;
    Zudorozid::Math::Vector2D size;

    bool contains(const Zudorozid::Math::Vector2D& p) const {
        return p.x >= pos.x && p.y >= pos.y && p.x < pos.x + size.x && p.y < pos.y + size.y;
    }
    SBox intersect(const SBox& o) const;
    // The smallest box holding both (an empty box adds nothing).
    SBox unite(const SBox& o) const;
    bool empty() const { return size.x <= 0 || size.y <= 0; }
};

// What an element tree reports to the window it is shown in. Toolkit-internal.
class IElementHost {
public:
    virtual ~IElementHost() = default;
    // Something must be drawn again; `relayout` when sizes may have changed (all is drawn again).
    virtual void elementChanged(bool relayout) = 0;
    // Only `box` (window coordinates) must be drawn again.
    virtual void elementDamaged(const SBox& box) = 0;
    // Lays the tree out now if a change left it stale (size queries stay exact between frames).
    virtual void ensureLayout() = 0;
    virtual void setFocusedElement(IElement* element) = 0;
    // `subtree` leaves the tree: forget anything in it (focus, hover).
    virtual void elementDetached(IElement* subtree) = 0;
    virtual IElement* focusedElement() const = 0;
    // Asks for the clipboard's text; the requester's onPaste runs later on the loop thread.
    virtual void requestPaste(std::weak_ptr<IElement> requester) = 0;
};

// Everything an element needs while it draws itself.
struct SPaintContext {
    cairo_t* cr = nullptr;
    double scale = 1.0; // pixels per logical unit
    SBox clip;          // logical, window coordinates
};

class IElement : public std::enable_shared_from_this<IElement> {
public:
    // 0: placed by the parent (stacked by a layout, at the content origin otherwise);
    // 1: at setAbsolutePosition() inside the parent's content box.
    enum ePositionMode : int {
        POSITION_MODE_AUTO = 0,
        POSITION_MODE_ABSOLUTE = 1,
    };

    enum ePositionFlag : uint32_t {
        POSITION_FLAG_HCENTER = 1 << 0,
        POSITION_FLAG_VCENTER = 1 << 1,
        POSITION_FLAG_LEFT = 1 << 2,
        POSITION_FLAG_RIGHT = 1 << 3,
        POSITION_FLAG_TOP = 1 << 4,
        POSITION_FLAG_BOTTOM = 1 << 5,
    };

    virtual ~IElement();

    // Children are laid out and drawn in the order they were added; adding appends. A child
    // already under another parent is moved; adding a child twice keeps one entry.
    void addChild(Zudorozid::Memory::CSharedPointer<IElement> child);
    void removeChild(const Zudorozid::Memory::CSharedPointer<IElement>& child);
    void clearChildren();
    const std::vector<Zudorozid::Memory::CSharedPointer<IElement>>& children() const { return m_children; }
    IElement* parent() const { return m_parent; }

    // Inset on all sides between the element's box and its children (and its own content).
    void setMargin(float margin);
    float margin() const { return m_margin; }

    void setPositionMode(ePositionMode mode);
    ePositionMode positionMode() const { return m_positionMode; }
    void setPositionFlag(ePositionFlag flag, bool on);
    bool positionFlag(ePositionFlag flag) const { return m_positionFlags & flag; }
    void setAbsolutePosition(const Zudorozid::Math::Vector2D& pos);
    const Zudorozid::Math::Vector2D& absolutePosition() const { return m_absolutePos; }

    // Takes the space its layout has left along the layout's direction.
    void setGrow(bool grow);
    bool grow() const { return m_grow; }

    // The laid-out size in logical units (zero before the element was first laid out in a window).
    Zudorozid::Math::Vector2D size() const;
    // The laid-out position, logical units, window coordinates (scroll offsets applied).
    Zudorozid::Math::Vector2D position() const;
    SBox box() const { return {position(), size()}; }

    const CDynamicSize& requestedSize() const { return m_requestedSize; }

    // ---- toolkit-internal from here ----

    // The size the element wants when its requested size is automatic, given the space the
    // parent offers (content only, margins excluded).
    virtual Zudorozid::Math::Vector2D naturalContentSize(const Zudorozid::Math::Vector2D& available) const;
    // Places the children inside the content box; the default stacks them at its origin.
    virtual void layoutChildren();
    // Draws the element itself; children are drawn afterwards by paintTree.
    virtual void paint(SPaintContext& ctx);
    // Clip for the children (scroll areas clip to their box).
    virtual bool clipsChildren() const { return false; }
    virtual Zudorozid::Math::Vector2D childOffset() const { return {}; }

    virtual bool acceptsFocus() const { return false; }
    virtual void onFocusChanged(bool) {}
    // Returns true when the key was used.
    virtual bool onKey(const Input::SKeyboardKeyEvent&) { return false; }
    virtual void onPaste(const std::string&) {}
    // Pointer events, window coordinates. Return true when handled (stops bubbling).
    virtual bool onAxis(double /*dx*/, double /*dy*/) { return false; }
    virtual bool onButton(const Zudorozid::Math::Vector2D& /*pos*/, uint32_t /*button*/, bool /*pressed*/) {
        return false;
    }
    virtual void onHover(bool) {}

    void setRequestedSize(const CDynamicSize& size);
    // Computes the size this element takes in a parent content box of `parentContent`.
    Zudorozid::Math::Vector2D resolveSize(const Zudorozid::Math::Vector2D& parentContent) const;
    void setLayoutBox(const SBox& box); // box relative to the parent's content origin
    // The part of the box its parent offers that the element takes (same origin); all of it
    // unless the element only comes in certain sizes.
    virtual SBox fitLayoutBox(const SBox& offered) const { return offered; }
    const SBox& layoutBox() const { return m_layoutBox; }
    SBox contentBox() const; // local: margin applied, origin at the element's top-left
    void paintTree(SPaintContext& ctx, const Zudorozid::Math::Vector2D& origin);
    // The deepest element under `pos` (window coordinates), or null.
    IElement* elementAt(const Zudorozid::Math::Vector2D& pos);

    void setHost(IElementHost* host) { m_host = host; }
    IElementHost* host() const;
    void changed(bool relayout) const;

protected:
    IElement() = default;

    CDynamicSize m_requestedSize;

private:
    std::vector<Zudorozid::Memory::CSharedPointer<IElement>> m_children;
    IElement* m_parent = nullptr;
    IElementHost* m_host = nullptr; // set on the root only
    float m_margin = 0;
    ePositionMode m_positionMode = POSITION_MODE_AUTO;
    uint32_t m_positionFlags = 0;
    Zudorozid::Math::Vector2D m_absolutePos;
    bool m_grow = false;
    SBox m_layoutBox;
};

} // namespace Vazarovizid
