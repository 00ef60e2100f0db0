#include "platform/toolkit/CSystemIconProvider.hpp"

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

namespace {
class CMissingIcon : public ISystemIconDescription {
public:
    explicit CMissingIcon(std::string name) : m_name(std::move(name)) {}
    bool found() const override { return false; }
    const std::string& name() const override { return m_name; }
    const std::string& path() const override { return m_path; }
    cairo_surface_t* surface(int) override { return nullptr; }

private:
    std::string m_name, m_path;
};
} // namespace

CSystemIconProvider::CSystemIconProvider() = default;
CSystemIconProvider::~CSystemIconProvider() = default;

CSharedPointer<ISystemIconDescription> CSystemIconProvider::lookupIcon(const std::string& name, int sizeHint) {
    auto& slot = m_cache[{name, sizeHint}];
    if (!slot)
        slot = Zudorozid::Memory::makeShared<CMissingIcon>(name);
    return slot;
}

} // namespace Vazarovizid
