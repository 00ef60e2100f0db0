#pragma once

#include <string_view>

#include "core/FirstInstance.hpp"
#include "platform/util/CProcLock.hpp"

// The reason text logged when the process lock cannot be obtained.
std::string_view procLockErrorReason(Zudorozid::OS::eProcLockError error);

// Whether TESSALY_KEEP_STDERR=1 asks that the instance's standard error stays as it was.
bool keepStandardError();

// Points the output descriptor `fd` at /dev/null, or closes it when /dev/null cannot be opened.
void pointAtDevNull(int fd);

// Points standard error at /dev/null, unless TESSALY_KEEP_STDERR=1: the first instance writes
// only log lines to standard output, and the libraries it loads must not print elsewhere.
// Returns a close-on-exec copy of standard error as it was (the journal under a service
// manager, the terminal when started by hand), where launched programs write, or -1.
int silenceStandardError();

// Loads the instance library (next to the executable, else in the package library directory)
// and returns its first-instance entry; logs ERR and returns nullptr when that fails.
PTessalyRunFirstInstance loadFirstInstanceEntry();
