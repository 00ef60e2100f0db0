/*
 * Carries start options from the executable into the instance library through a plain record of
 * pointers, numbers and flag bits. makeInstanceStart packs the options and the log's state;
 * receiveInstanceStart checks the record's layout first and then unpacks it into strings of its
 * own. The two mirror each other, so a new flag or field needs a line in both. The quit and
 * printIndex options are not carried over.
 */
#include "core/InstanceStart.hpp"

#include "core/FirstInstance.hpp"
#include "core/Log.hpp"

SInstanceStart makeInstanceStart(const SStartOptions& options, const std::string& display,
                                 std::vector<const char*>& optionPointers) {
    // A reused vector may still hold pointers from an earlier call. The new ones stay valid only
    // while the strings in options are neither changed nor moved.
    optionPointers.clear();
    optionPointers.reserve(options.options.size());
    for (const auto& option : options.options)
        optionPointers.push_back(option.c_str());

    uint32_t flags = 0;
    if (Log::quiet.load())
        flags |= INSTANCE_START_QUIET;
    if (Log::verbose.load())
        flags |= INSTANCE_START_VERBOSE;
    if (options.openOnStart)
        flags |= INSTANCE_START_OPEN_ON_START;
    if (options.toggle)
        flags |= INSTANCE_START_TOGGLE;
    if (options.dmenu)
        flags |= INSTANCE_START_DMENU;
    if (options.notifyReady)
        flags |= INSTANCE_START_NOTIFY_READY;
    if (options.checkConfig)
        flags |= INSTANCE_START_CHECK_CONFIG;

    // The array's address is taken after the last push_back, since growth could have moved it.
    // With no options the count is 0, and the receiver then reads nothing through the pointer.
    return SInstanceStart{
        .size = sizeof(SInstanceStart),
        .version = INSTANCE_START_VERSION,
        .flags = flags,
        .options = optionPointers.data(),
        .optionCount = optionPointers.size(),
        .finderName = options.finderName.c_str(),
        .waylandDisplay = display.c_str(),
        .launchOutputFd = options.launchOutputFd,
        .prompt = options.prompt.c_str(),
        .lines = options.lines,
    };
}

Zudorozid::Result<SReceivedStart> receiveInstanceStart(const SInstanceStart* start) {
    using Zudorozid::Err;
    if (!start)
        return Err("no start record");
    // The size alone first: a record of another layout may be shorter than this one.
    if (start->size != sizeof(SInstanceStart))
        return Err(fmt::format("start record of {} bytes, expected {}: the executable and {} do not match", start->size,
                               sizeof(SInstanceStart), INSTANCE_LIBRARY_NAME));
    // Two layouts can have the same size and still differ in meaning, which the size check cannot
    // see.
    if (start->version != INSTANCE_START_VERSION)
        return Err(fmt::format("start record version {}, expected {}: the executable and {} do not match",
                               start->version, INSTANCE_START_VERSION, INSTANCE_LIBRARY_NAME));

    // Reached only by an accepted record, so a refused one leaves this log's flags as they were.
    // Both are assigned outright: a clear bit turns the flag off.
    Log::quiet = (start->flags & INSTANCE_START_QUIET) != 0;
    Log::verbose = (start->flags & INSTANCE_START_VERBOSE) != 0;

    SReceivedStart received;
    received.options.openOnStart = (start->flags & INSTANCE_START_OPEN_ON_START) != 0;
    received.options.toggle = (start->flags & INSTANCE_START_TOGGLE) != 0;
    received.options.dmenu = (start->flags & INSTANCE_START_DMENU) != 0;
    received.options.notifyReady = (start->flags & INSTANCE_START_NOTIFY_READY) != 0;
    received.options.checkConfig = (start->flags & INSTANCE_START_CHECK_CONFIG) != 0;
    // Builds a string from each pointer, so the result no longer depends on the caller's array or
    // texts.
    received.options.options.assign(start->options, start->options + start->optionCount);
    received.options.finderName = start->finderName;
    received.options.launchOutputFd = start->launchOutputFd;
    received.options.prompt = start->prompt;
    received.options.lines = start->lines;
    received.waylandDisplay = start->waylandDisplay;
    return received;
}
