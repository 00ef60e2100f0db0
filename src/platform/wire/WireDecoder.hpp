#pragma once

// Reading frames from a peer. Every declared length is judged against the bounds in
// WireFormat.hpp before anything is allocated for it; errors are short texts for the log.

#include <optional>
#include <span>
#include <vector>

#include "platform/util/Result.hpp"
#include "platform/wire/WireFormat.hpp"

namespace Zarodezi::Wire {

// Looks at the front of `buffer`: the whole first frame, nothing while it is still arriving,
// an error when what arrived can never be a frame.
Zudorozid::Result<std::optional<SFrame>> peekFrame(std::span<const uint8_t> buffer);

Zudorozid::Result<uint32_t> decodeHello(std::span<const uint8_t> payload);
Zudorozid::Result<std::vector<SRemoteProtocol>> decodeProtocols(std::span<const uint8_t> payload);
Zudorozid::Result<SBind> decodeBind(std::span<const uint8_t> payload);
Zudorozid::Result<SCallHeader> decodeCallHeader(std::span<const uint8_t> payload);
// Checks the arguments after the call header against `method` and decodes them into `out`,
// which they point into (so it is filled in place rather than returned, which could move a
// short blob and leave the pointers behind).
Zudorozid::Result<void> decodeCallArgs(std::span<const uint8_t> payload, const SMethod& method, SCallArgs& out);
Zudorozid::Result<SFatal> decodeFatal(std::span<const uint8_t> payload);

} // namespace Zarodezi::Wire
