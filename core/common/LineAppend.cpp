/*
 * Writes a batch of lines in full, or rolls a regular file back to its last whole line on failure.
 */
#include "core/common/LineAppend.h"

#include <cerrno>

#include <unistd.h>

int AppendWholeLines(int fd, QByteArrayView bytes, qint64 committed, bool regularFile)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        // An interrupted write is retried, and a short write loops on the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : ENOSPC;
            // Truncating to committed and seeking there makes the next append start after the last
            // whole line.
            if (regularFile && ::ftruncate(fd, committed) == 0)
                ::lseek(fd, committed, SEEK_SET);
            return why;
        }
        done += n;
    }
    if (regularFile && ::fdatasync(fd) != 0)
        return errno;
    return 0;
}
