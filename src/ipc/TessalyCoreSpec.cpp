/*
 * Describes the protocol's messages to the wire library as tables, one per object type and
 * direction: c2s holds requests from the client, s2c events from the server. Each idx must equal
 * the enum value that the wrappers send and listen with, and params fixes the order and types of
 * the arguments. A single shared protocol spec owns both object specs.
 */
#include "ipc/TessalyCoreSpec.hpp"

using Zarodezi::SMethod;
using Zarodezi::TYPE_ARRAY;
using Zarodezi::TYPE_STRING;
using Zarodezi::TYPE_UINT;

CTessalyCoreManagerSpec::CTessalyCoreManagerSpec() {
    // TYPE_ARRAY takes the type after it as its element type, so request 1 has one parameter, an
    // array of strings, which the server reads at position 0. Request 3 names the type of the
    // object it creates. Requests 5 and 6 exist since version 2.
    m_c2s = {
        SMethod{.idx = 0, .params = {TYPE_UINT}, .returnsType = "", .since = 0, .isDestructor = false},
        SMethod{.idx = 1, .params = {TYPE_ARRAY, TYPE_STRING}, .returnsType = "", .since = 0, .isDestructor = false},
        SMethod{.idx = 2, .params = {TYPE_STRING}, .returnsType = "", .since = 0, .isDestructor = false},
        SMethod{.idx = 3, .params = {}, .returnsType = TESSALY_CORE_INFO_NAME, .since = 0, .isDestructor = false},
        SMethod{.idx = 4, .params = {}, .returnsType = "", .since = 0, .isDestructor = true},
        SMethod{.idx = 5,
                .params = {TYPE_STRING, TYPE_UINT, TYPE_UINT},
                .returnsType = "",
                .since = 2,
                .isDestructor = false},
        SMethod{.idx = 6, .params = {}, .returnsType = "", .since = 2, .isDestructor = false},
    };
}

std::string CTessalyCoreManagerSpec::objectName() const {
    return TESSALY_CORE_MANAGER_NAME;
}

const std::vector<SMethod>& CTessalyCoreManagerSpec::c2s() const {
    return m_c2s;
}

const std::vector<SMethod>& CTessalyCoreManagerSpec::s2c() const {
    // Stays empty, because the manager has requests but no events.
    return m_s2c;
}

CTessalyCoreInfoSpec::CTessalyCoreInfoSpec() {
    m_c2s = {
        SMethod{.idx = 0, .params = {}, .returnsType = "", .since = 0, .isDestructor = true},
    };
    // These numbers are separate from the requests: 0 is destroy in one direction and
    // visibility_changed in the other.
    m_s2c = {
        SMethod{.idx = 0, .params = {TYPE_UINT}, .returnsType = "", .since = 0, .isDestructor = false},
        SMethod{.idx = 1, .params = {TYPE_STRING}, .returnsType = "", .since = 0, .isDestructor = false},
        SMethod{.idx = 2, .params = {TYPE_UINT}, .returnsType = "", .since = 2, .isDestructor = false},
    };
}

std::string CTessalyCoreInfoSpec::objectName() const {
    return TESSALY_CORE_INFO_NAME;
}

const std::vector<SMethod>& CTessalyCoreInfoSpec::c2s() const {
    return m_c2s;
}

const std::vector<SMethod>& CTessalyCoreInfoSpec::s2c() const {
    return m_s2c;
}

std::string CTessalyCoreProtocolSpec::specName() const {
    return TESSALY_CORE_PROTOCOL_NAME;
}

uint32_t CTessalyCoreProtocolSpec::specVer() const {
    return TESSALY_CORE_VERSION;
}

std::vector<Zudorozid::Memory::CSharedPointer<Zarodezi::IProtocolObjectSpec>>
CTessalyCoreProtocolSpec::objects() const {
    return {m_manager, m_info};
}

Zudorozid::Memory::CSharedPointer<CTessalyCoreProtocolSpec> tessalyCoreSpec() {
    // A local static is built once on the first call, even if several threads arrive together.
    static const auto spec = Zudorozid::Memory::makeShared<CTessalyCoreProtocolSpec>();
    return spec;
}
