// SPDX-License-Identifier: GPL-3.0-or-later
// What the system tells of a running process: the CPU time it has used and its peak memory.
#pragma once

#include <sys/types.h>

namespace primola::bench {

// CPU time the process has used, in seconds; throws NotMeasured when the system tells none.
double cpu_seconds(pid_t pid);
// The peak resident size of the running program image (VmHWM), in MiB.
double peak_memory_mib(pid_t pid);

}  // namespace primola::bench
