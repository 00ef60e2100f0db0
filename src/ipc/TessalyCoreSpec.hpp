#pragma once

// The "tessaly_core" protocol as both ends declare it to the wire library.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/util/Memory.hpp"
#include "platform/wire/IProtocolObjectSpec.hpp"
#include "platform/wire/IProtocolSpec.hpp"

// Version 2 added set_opening, quit and selected_index; the server still binds version 1
// clients, which never send the new requests and never get the new event.
constexpr uint32_t TESSALY_CORE_VERSION = 2;

// The names on the wire: the protocol and its two object types.
constexpr const char* TESSALY_CORE_PROTOCOL_NAME = "tessaly_core";
constexpr const char* TESSALY_CORE_MANAGER_NAME = "tessaly_core_manager";
constexpr const char* TESSALY_CORE_INFO_NAME = "tessaly_core_info";

enum eTessalyCoreManagerRequest : uint32_t {
    TESSALY_CORE_MANAGER_SET_VISIBILITY = 0,
    TESSALY_CORE_MANAGER_OPEN_WITH_OPTIONS = 1,
    TESSALY_CORE_MANAGER_SET_FINDER = 2,
    TESSALY_CORE_MANAGER_GET_INFO_OBJECT = 3,
    TESSALY_CORE_MANAGER_DESTROY = 4,
    TESSALY_CORE_MANAGER_SET_OPENING = 5,
    TESSALY_CORE_MANAGER_QUIT = 6,
};

enum eTessalyCoreInfoRequest : uint32_t {
    TESSALY_CORE_INFO_DESTROY = 0,
};

enum eTessalyCoreInfoEvent : uint32_t {
    TESSALY_CORE_INFO_VISIBILITY_CHANGED = 0,
    TESSALY_CORE_INFO_SELECTED = 1,
    TESSALY_CORE_INFO_SELECTED_INDEX = 2,
};

// set_opening flags.
enum eTessalyCoreOpeningFlags : uint32_t {
    // Send selected_index before selected when an option of this client's list is picked.
    TESSALY_CORE_OPENING_ANSWER_INDEX = 1,
};

// set_visibility modes.
enum eTessalyCoreVisibility : uint32_t {
    TESSALY_CORE_VISIBILITY_TOGGLE = 0,
    TESSALY_CORE_VISIBILITY_OPEN = 1,
    TESSALY_CORE_VISIBILITY_CLOSE = 2,
};

class CTessalyCoreManagerSpec : public Zarodezi::IProtocolObjectSpec {
public:
    CTessalyCoreManagerSpec();
    std::string objectName() const override;
    const std::vector<Zarodezi::SMethod>& c2s() const override;
    const std::vector<Zarodezi::SMethod>& s2c() const override;

private:
    std::vector<Zarodezi::SMethod> m_c2s;
    std::vector<Zarodezi::SMethod> m_s2c;
};

class CTessalyCoreInfoSpec : public Zarodezi::IProtocolObjectSpec {
public:
    CTessalyCoreInfoSpec();
    std::string objectName() const override;
    const std::vector<Zarodezi::SMethod>& c2s() const override;
    const std::vector<Zarodezi::SMethod>& s2c() const override;

private:
    std::vector<Zarodezi::SMethod> m_c2s;
    std::vector<Zarodezi::SMethod> m_s2c;
};

class CTessalyCoreProtocolSpec : public Zarodezi::IProtocolSpec {
public:
    std::string specName() const override;
    uint32_t specVer() const override;
    std::vector<Zudorozid::Memory::CSharedPointer<Zarodezi::IProtocolObjectSpec>> objects() const override;

private:
    Zudorozid::Memory::CSharedPointer<Zarodezi::IProtocolObjectSpec> m_manager =
        Zudorozid::Memory::makeShared<CTessalyCoreManagerSpec>();
    Zudorozid::Memory::CSharedPointer<Zarodezi::IProtocolObjectSpec> m_info =
        Zudorozid::Memory::makeShared<CTessalyCoreInfoSpec>();
};

// Each end keeps one spec for the life of the process.
Zudorozid::Memory::CSharedPointer<CTessalyCoreProtocolSpec> tessalyCoreSpec();
