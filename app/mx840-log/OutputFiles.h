#pragma once

#include <QString>

#include <optional>

struct LogOptions;

// Why the files a run writes would overwrite one another, or a file the run
// reads, or nullopt when they are all apart. Names are compared after
// following symbolic links, and existing files by their identity on disk
// (hard links), so two names for one file are caught. The --out table's
// "TABLE.partial" counts as one of the run's outputs.
std::optional<QString> ClashingOutputs(const LogOptions &options);
