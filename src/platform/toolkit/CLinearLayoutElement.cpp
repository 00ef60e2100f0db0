/*
 * Sizes and places the children of a row or column with one set of functions, where a flag picks
 * the axis. naturalSize() measures what the children want, while layout() resolves their sizes,
 * shrinks or grows them to the space there is, and then hands each its box. The element template
 * passes its gap and orientation to these two. Absolutely positioned children take no part in the
 * stacking.
 */
#include "platform/toolkit/CLinearLayoutElement.hpp"

#include <algorithm>

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

namespace {

// Returns a reference, so the same call reads or writes the coordinate along the stacking axis.
double& mainOf(Vector2D& v, bool vertical) {
    return vertical ? v.y : v.x;
}
double& crossOf(Vector2D& v, bool vertical) {
    return vertical ? v.x : v.y;
}

Vector2D naturalSize(const IElement& element, const Vector2D& available, double gap, bool vertical) {
    Vector2D out;
    size_t n = 0;
    for (const auto& c : element.children()) {
        if (c->positionMode() == IElement::POSITION_MODE_ABSOLUTE)
            continue;
        // Each child is measured against the full space, not against what its earlier siblings
        // leave over.
        Vector2D s = c->resolveSize(available);
        mainOf(out, vertical) += mainOf(s, vertical);
        crossOf(out, vertical) = std::max(crossOf(out, vertical), crossOf(s, vertical));
        ++n;
    }
    // Gaps lie only between children: sizes 30 and 50 with a gap of 5 make 85. The test also keeps
    // the unsigned n - 1 from wrapping when there are no children.
    if (n > 1)
        mainOf(out, vertical) += gap * static_cast<double>(n - 1);
    return out;
}

void layout(IElement& element, double gap, bool vertical) {
    Vector2D content = element.contentBox().size;
    const double mainAvail = mainOf(content, vertical);
    const double crossAvail = crossOf(content, vertical);

    struct SItem {
        IElement* e;
        Vector2D size;
        bool relativeMain;
    };
    std::vector<SItem> items;
    items.reserve(element.children().size());
    double used = 0;
    double relativeUsed = 0;
    size_t growing = 0;
    for (const auto& c : element.children()) {
        if (c->positionMode() == IElement::POSITION_MODE_ABSOLUTE) {
            // Placed by the generic rule below, outside the stacking.
            continue;
        }
        const auto& req = c->requestedSize();
        const bool rel = (vertical ? req.typeY() : req.typeX()) == CDynamicSize::SIZING_RELATIVE;
        // Holds the size as first resolved; the passes below adjust this copy, and the child sees
        // only the final box.
        SItem it{c.get(), c->resolveSize(content), rel};
        used += mainOf(it.size, vertical);
        if (rel)
            relativeUsed += mainOf(it.size, vertical);
        if (c->grow())
            ++growing;
        items.push_back(it);
    }
    if (items.size() > 1)
        used += gap * static_cast<double>(items.size() - 1);

    double spare = mainAvail - used;
    // Fixed children keep their size. With 100 available, a fixed child of 40 and a relative one
    // of 100, spare is -40, shrink is 0.4 and the relative child ends at 60.
    if (spare < 0 && relativeUsed > 0) {
        // Relative children give back what overflows, in proportion to their size.
        const double shrink = std::min(1.0, -spare / relativeUsed);
        for (auto& it : items) {
            if (it.relativeMain)
                mainOf(it.size, vertical) *= 1.0 - shrink;
        }
        // If the relative children cannot absorb it all, shrink stops at 1 and the rest stays
        // negative: a spare of -50 with 20 relative leaves -30, which runs past the end.
        spare = std::min(0.0, spare + relativeUsed * shrink);
    }
    // Growing children get equal shares on top of their own size: a spare of 30 between two adds
    // 15 to each.
    if (spare > 0 && growing > 0) {
        const double each = spare / static_cast<double>(growing);
        for (auto& it : items) {
            if (it.e->grow())
                mainOf(it.size, vertical) += each;
        }
    }

    double cursor = 0;
    for (auto& it : items) {
        Vector2D pos;
        mainOf(pos, vertical) = cursor;
        const double crossSize = crossOf(it.size, vertical);
        const bool centreCross =
            it.e->positionFlag(vertical ? IElement::POSITION_FLAG_HCENTER : IElement::POSITION_FLAG_VCENTER);
        const bool endCross =
            it.e->positionFlag(vertical ? IElement::POSITION_FLAG_RIGHT : IElement::POSITION_FLAG_BOTTOM);
        // Centring wins when both flags are set. With 100 across and a child of 40, centred gives
        // 30 and the end gives 60.
        if (centreCross)
            crossOf(pos, vertical) = (crossAvail - crossSize) / 2.0;
        else if (endCross)
            crossOf(pos, vertical) = crossAvail - crossSize;
        it.e->setLayoutBox({pos, it.size});
        cursor += mainOf(it.size, vertical) + gap;
    }

    // These children are sized against the whole content box and do not move the cursor, so they
    // may overlap the stacked ones.
    for (const auto& c : element.children()) {
        if (c->positionMode() != IElement::POSITION_MODE_ABSOLUTE)
            continue;
        c->setLayoutBox({c->absolutePosition(), c->resolveSize(content)});
    }
}

} // namespace

template <eOrientation O>
CLinearLayoutElement<O>::CLinearLayoutElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

template <eOrientation O>
CSharedPointer<CLinearLayoutBuilder<O>> CLinearLayoutElement<O>::rebuild() {
    return CLinearLayoutBuilder<O>::from(*this);
}

template <eOrientation O>
void CLinearLayoutElement<O>::applyData(const SData& data) {
    // Must be compared before m_data is overwritten, or the old gap is lost.
    const bool gapChanged = data.gap != m_data.gap;
    m_data = data;
    setRequestedSize(data.size);
    // The gap is not part of the requested size, so a change of gap alone has to be reported
    // separately.
    if (gapChanged)
        changed(true);
}

template <eOrientation O>
Vector2D CLinearLayoutElement<O>::naturalContentSize(const Vector2D& available) const {
    return naturalSize(*this, available, m_data.gap, O == ORIENTATION_VERTICAL);
}

template <eOrientation O>
void CLinearLayoutElement<O>::layoutChildren() {
    layout(*this, m_data.gap, O == ORIENTATION_VERTICAL);
}

template <eOrientation O>
CSharedPointer<CLinearLayoutBuilder<O>> CLinearLayoutBuilder<O>::size(const CDynamicSize& size) {
    this->m_data.size = size;
    return this->self();
}

template <eOrientation O>
CSharedPointer<CLinearLayoutBuilder<O>> CLinearLayoutBuilder<O>::gap(double gap) {
    // A negative gap, and so an overlap of neighbours, is turned into none.
    this->m_data.gap = gap < 0 ? 0 : gap;
    return this->self();
}

// These have to stay below the member definitions, since an explicit instantiation covers only
// members already defined at that point.
template class CLinearLayoutElement<ORIENTATION_HORIZONTAL>;
template class CLinearLayoutElement<ORIENTATION_VERTICAL>;
template class CLinearLayoutBuilder<ORIENTATION_HORIZONTAL>;
template class CLinearLayoutBuilder<ORIENTATION_VERTICAL>;

} // namespace Vazarovizid
