#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/toolkit/ISystemIconDescription.hpp"

namespace Vazarovizid {

// Icon lookup over the installed icon themes and pixmaps, with a name index built once.
class CSystemIconProvider : public ISystemIconProvider {
public:
    CSystemIconProvider();
    ~CSystemIconProvider() override;

    Zudorozid::Memory::CSharedPointer<ISystemIconDescription> lookupIcon(const std::string& name, int sizeHint = 24) override;

private:
    std::map<std::pair<std::string, int>, Zudorozid::Memory::CSharedPointer<ISystemIconDescription>> m_cache;
};

} // namespace Vazarovizid
