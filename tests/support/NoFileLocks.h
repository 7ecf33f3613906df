#pragma once
// A process as on a file system without file locks (NFS without its lock service).

namespace testsupport {

// Makes every flock of this process, and of the processes it starts from now on, fail with `error` (ENOLCK,
// EOPNOTSUPP). For a child process: it cannot be undone.
void FailFileLocks(int error);

} // namespace testsupport
