#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// Appends `bytes`, whole lines, to the file behind `fd`, which holds
// `committed` bytes of whole lines. For a regular file they are put on the
// disk, and a write that fails part way is cut off again, so that the file
// only ever ends after a whole line. 0, or the failure's errno (ENOSPC for a
// write that took nothing).
int AppendWholeLines(int fd, QByteArrayView bytes, qint64 committed, bool regularFile = true);
