/*
 * Keeps the state between element changes and drawn frames, and routes input into the element
 * tree. A change records damage and asks for a frame once; the backend then calls takeDamage for
 * the pixels to repaint and draw to paint them, which lays out first if needed. Pointer input is
 * also preceded by layout, so hit tests see current boxes. Focus and hover are raw pointers, kept
 * valid by elementDetached.
 */
#include "platform/toolkit/CWindowCore.hpp"

#include <cmath>

#include "platform/toolkit/CNullElement.hpp"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;

CWindowCore::CWindowCore(const CWindowBuilder::SData& data) : m_data(data), m_logicalSize(data.preferredSize) {
    m_rootElement =
        CNullBuilder::begin()->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}})->commence();
    m_rootElement->setHost(this);
}

CWindowCore::~CWindowCore() {
    // Elements that outlive the window must not call back into it.
    m_rootElement->setHost(nullptr);
}

void CWindowCore::elementChanged(bool relayout) {
    // The |= keeps a relayout already pending when a repaint-only change follows.
    m_layoutDirty |= relayout;
    m_fullDamage = true;
    requestFrame();
}

void CWindowCore::elementDamaged(const SBox& box) {
    // Rounded strokes and anti-aliased edges reach a little past the box.
    m_damage = m_damage.unite({box.pos - Vector2D{1, 1}, box.size + Vector2D{2, 2}});
    requestFrame();
}

void CWindowCore::requestFrame() {
    // The flag starts true, so scheduleFrame is first called for a change after the first draw.
    if (m_needsFrame)
        return;
    m_needsFrame = true;
    scheduleFrame();
}

SBox CWindowCore::takeDamage(int pixelW, int pixelH) {
    const SBox whole{{0, 0}, {static_cast<double>(pixelW), static_cast<double>(pixelH)}};
    SBox out = whole;
    if (!m_fullDamage) {
        const double sx = pixelW / m_logicalSize.x, sy = pixelH / m_logicalSize.y;
        // Rounds outward so that partly covered pixels are repainted too. At 1.5 pixels per unit,
        // damage from 11 to 21 covers 16.5 to 31.5 and becomes 16 to 32.
        const double x0 = std::floor(m_damage.pos.x * sx), y0 = std::floor(m_damage.pos.y * sy);
        const double x1 = std::ceil((m_damage.pos.x + m_damage.size.x) * sx),
                     y1 = std::ceil((m_damage.pos.y + m_damage.size.y) * sy);
        out = SBox{{x0, y0}, {x1 - x0, y1 - y0}}.intersect(whole);
    }
    // The damage is handed over just once, so the caller must remember it for any other buffer
    // that still lacks it.
    m_fullDamage = false;
    m_damage = {};
    return out;
}

void CWindowCore::ensureLayout() {
    if (!m_layoutDirty)
        return;
    // Cleared first: layout code asks for sizes, which would come back here.
    m_layoutDirty = false;
    m_rootElement->setLayoutBox({{0, 0}, m_logicalSize});
}

void CWindowCore::setPreferredSize(const Vector2D& size) {
    // As the builder takes it: at least one unit each way.
    const Vector2D wanted{size.x >= 1 ? size.x : 1, size.y >= 1 ? size.y : 1};
    if (wanted == m_data.preferredSize)
        return;
    m_data.preferredSize = wanted;
    // On a backend that asks a compositor, the logical size stays as it is until the answer
    // arrives.
    preferredSizeChanged();
}

void CWindowCore::setLogicalSize(const Vector2D& size) {
    if (size == m_logicalSize)
        return;
    m_logicalSize = size;
    elementChanged(true);
}

void CWindowCore::setScale(double scale) {
    if (scale <= 0 || scale == m_scale)
        return;
    m_scale = scale;
    elementChanged(true);
}

void CWindowCore::setFocusedElement(IElement* element) {
    if (element == m_focused)
        return;
    IElement* old = m_focused;
    // Set before the callbacks, so an element that asks for the focus in onFocusChanged sees the
    // new one.
    m_focused = element;
    if (old)
        old->onFocusChanged(false);
    if (element)
        element->onFocusChanged(true);
}

void CWindowCore::elementDetached(IElement* subtree) {
    // Climbs from the focused or hovered element, so the parent links inside the subtree must
    // still be intact. A null element is never inside.
    auto inside = [subtree](IElement* e) {
        for (; e; e = e->parent()) {
            if (e == subtree)
                return true;
        }
        return false;
    };
    if (inside(m_focused))
        setFocusedElement(nullptr);
    // Unlike the focus, the hover is dropped without telling the element.
    if (inside(m_hovered))
        m_hovered = nullptr;
}

void CWindowCore::handleKey(const Input::SKeyboardKeyEvent& event) {
    m_events.keyboardKey.emit(event);
    // The handler may have moved the focus or closed the window; look the element up again.
    if (m_focused)
        m_focused->onKey(event);
}

void CWindowCore::handlePointerMotion(const Vector2D& pos) {
    // Remembered because button and axis events carry no position of their own.
    m_pointer = pos;
    ensureLayout();
    IElement* hit = m_rootElement->elementAt(pos);
    if (hit != m_hovered) {
        if (m_hovered)
            m_hovered->onHover(false);
        m_hovered = hit;
        if (hit)
            hit->onHover(true);
    }
}

void CWindowCore::handlePointerLeave() {
    if (m_hovered)
        m_hovered->onHover(false);
    m_hovered = nullptr;
}

void CWindowCore::handlePointerButton(uint32_t button, bool pressed) {
    ensureLayout();
    // Starts at the innermost element under the pointer and climbs until one handles the event.
    for (IElement* e = m_rootElement->elementAt(m_pointer); e; e = e->parent()) {
        if (e->onButton(m_pointer, button, pressed))
            return;
    }
}

void CWindowCore::handleAxis(double dx, double dy) {
    ensureLayout();
    for (IElement* e = m_rootElement->elementAt(m_pointer); e; e = e->parent()) {
        if (e->onAxis(dx, dy))
            return;
    }
}

void CWindowCore::deliverPaste(const std::weak_ptr<IElement>& requester, const std::string& text) {
    // Holding the lock keeps the element alive through onPaste.
    auto e = requester.lock();
    // A paste that arrives after the box lost the focus (or the window closed) is dropped.
    if (!e || e.get() != m_focused || !isOpen())
        return;
    e->onPaste(text);
}

void CWindowCore::draw(cairo_t* cr, int pixelW, int pixelH, const SBox& region) {
    ensureLayout();
    // Cleared even when nothing is painted; otherwise requestFrame would keep returning early and
    // later changes would schedule nothing.
    m_needsFrame = false;
    if (region.empty())
        return;
    // Taken from the real buffer size, as rounding can make it differ from m_scale: 101 units at
    // 1.25 give 126 pixels, a factor of about 1.2475.
    const double sx = static_cast<double>(pixelW) / m_logicalSize.x, sy = static_cast<double>(pixelH) / m_logicalSize.y;
    cairo_save(cr);
    cairo_rectangle(cr, region.pos.x, region.pos.y, region.size.x, region.size.y);
    cairo_clip(cr);
    // A reused buffer still holds an older frame, and translucent elements would blend onto it.
    // The clip limits the clearing to the region.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, sx, sy);
    // The region is in pixels but elements paint in logical units, so it is divided back.
    SPaintContext ctx{cr, m_scale, {{region.pos.x / sx, region.pos.y / sy}, {region.size.x / sx, region.size.y / sy}}};
    m_rootElement->paintTree(ctx, {0, 0});
    cairo_restore(cr);
}

} // namespace Vazarovizid
