#pragma once

#include "platform/toolkit/CWindowBuilder.hpp"
#include "platform/toolkit/IElement.hpp"
#include "platform/toolkit/IWindow.hpp"

namespace Vazarovizid {

// What every window does whatever shows it: the element tree, layout, drawing, focus and input
// routing. The backends add the surface.
class CWindowCore : public IWindow, public IElementHost {
public:
    explicit CWindowCore(const CWindowBuilder::SData& data);
    ~CWindowCore() override;

    Zudorozid::Math::Vector2D logicalSize() const override { return m_logicalSize; }
    void setPreferredSize(const Zudorozid::Math::Vector2D& size) override;
    double scale() const override { return m_scale; }

    void elementChanged(bool relayout) override;
    void elementDamaged(const SBox& box) override;
    void ensureLayout() override;
    void setFocusedElement(IElement* element) override;
    IElement* focusedElement() const override { return m_focused; }
    void elementDetached(IElement* subtree) override;

    // Input from the seat, in window coordinates.
    void handleKey(const Input::SKeyboardKeyEvent& event);
    void handlePointerMotion(const Zudorozid::Math::Vector2D& pos);
    void handlePointerLeave();
    void handlePointerButton(uint32_t button, bool pressed);
    void handleAxis(double dx, double dy);
    void deliverPaste(const std::weak_ptr<IElement>& requester, const std::string& text);

    // Takes the damage collected since the last call, in pixels of a pixelW × pixelH buffer
    // (whole pixels, within the buffer); all of it after a relayout or a size change.
    SBox takeDamage(int pixelW, int pixelH);
    // Draws `region` (pixels) of the window into `cr`, which covers pixelW × pixelH pixels.
    void draw(cairo_t* cr, int pixelW, int pixelH, const SBox& region);
    void draw(cairo_t* cr, int pixelW, int pixelH) {
        draw(cr, pixelW, pixelH, {{0, 0}, {static_cast<double>(pixelW), static_cast<double>(pixelH)}});
    }

    bool needsFrame() const { return m_needsFrame; }
    const CWindowBuilder::SData& settings() const { return m_data; }

protected:
    void setLogicalSize(const Zudorozid::Math::Vector2D& size);
    void setScale(double scale);
    // The next frame draws everything.
    void damageAll() { elementChanged(false); }
    // A change wants a new frame; the backend decides when it is drawn.
    virtual void scheduleFrame() {}
    // The preferred size changed. Without a compositor to ask, the window takes it at once.
    virtual void preferredSizeChanged() { setLogicalSize(m_data.preferredSize); }

    CWindowBuilder::SData m_data;
    bool m_needsFrame = true;

private:
    // Asks the backend for a frame, once until the next one is drawn.
    void requestFrame();

    Zudorozid::Math::Vector2D m_logicalSize;
    double m_scale = 1.0;
    bool m_layoutDirty = true;
    bool m_fullDamage = true;
    SBox m_damage; // logical units
    IElement* m_focused = nullptr;
    Zudorozid::Math::Vector2D m_pointer;
    IElement* m_hovered = nullptr;
};

} // namespace Vazarovizid
